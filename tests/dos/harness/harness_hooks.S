/* The harness's interrupt hooks. Each copies the caller's registers and its interrupt frame into
   a HookFrame of its own, switches to a stack of its own in the harness's segment, and calls
   its dispatcher with the frame's address. The dispatcher may change the frame; it returns 0 to
   return to the caller with the frame's registers and flags, 1 to pass the call on to the
   previous handler with them, or 2 to meet the call with a critical device error, as DOS does
   (emulateCriticalError). Functions that a hook does not serve pass on at once.

   HookFrame: EDI ESI EBP ESP EBX EDX ECX EAX (as PUSHAD leaves them), ES, DS, the caller's IP,
   CS and flags, then the caller's SP and SS and the dispatcher's answer. */

#include "platform/dos/interrupt_registers.inc"

    .code16
    .text

    .set kFrameCopyWords, 21
    .set kCallerSp, 42
    .set kAction, 46

.macro HOOK name, dispatch, frame, stackTop, previous
    .globl \name
\name:
    pushw %ds
    pushw %es
    pushal
    movw %ss, %ax
    movw %ax, %ds
    movw %sp, %si
    movw %cs, %ax
    movw %ax, %es
    movw $\frame, %di
    movw $kFrameCopyWords, %cx
    cld
    rep movsw
    movw %cs, %ax
    movw %ax, %ds
    movw %sp, \frame + kCallerSp
    movw %ss, \frame + kCallerSp + 2
    movw %ax, %ss
    movl $\stackTop, %esp
    .code16gcc
    movl $\frame, %eax
    calll \dispatch
    .code16
    movb %al, %cs:\frame + kAction
    lssw %cs:\frame + kCallerSp, %sp
    movzwl %sp, %esp
    movw %ss, %ax
    movw %ax, %es
    movw %sp, %di
    movw $\frame, %si
    movw $kFrameCopyWords, %cx
    cld
    rep movsw
    popal
    popw %es
    popw %ds
    cmpb $0, %cs:\frame + kAction
    jne 1f
    iretw
1:
    cmpb $2, %cs:\frame + kAction
    je emulateCriticalError
    ljmp *%cs:\previous
.endm

/* Interrupt 1Ah: functions 02h, 04h and 05h are served from the harness's clock bytes. */
    .globl clockHook
clockHook:
    cmpb $0x02, %ah
    je clockHookServe
    cmpb $0x04, %ah
    je clockHookServe
    cmpb $0x05, %ah
    je clockHookServe
    ljmp *%cs:previousClockService
    HOOK clockHookServe, dispatchClock, clockFrame, clockStackTop, previousClockService

/* Interrupt 16h: the read and status functions deliver the scripted keys. */
    .globl keyboardHook
keyboardHook:
    cmpb $0x00, %ah
    je keyboardHookServe
    cmpb $0x01, %ah
    je keyboardHookServe
    cmpb $0x10, %ah
    je keyboardHookServe
    cmpb $0x11, %ah
    je keyboardHookServe
    ljmp *%cs:previousKeyboardService
    HOOK keyboardHookServe, dispatchKeyboard, keyboardFrame, keyboardStackTop, previousKeyboardService

/* Interrupt 1Ch, the timer tick: watches a program that waits without asking the keyboard. */
    .globl timerHook
timerHook:
    HOOK timerHookServe, dispatchTimer, timerFrame, timerStackTop, previousTimerTick

/* Interrupt 21h: the functions marked in dosFunctionFiltered go to the dispatcher. */
    .globl dosHook
dosHook:
    pushw %bx
    movzbw %ah, %bx
    cmpb $0, %cs:dosFunctionFiltered(%bx)
    popw %bx
    jne dosHookServe
    ljmp *%cs:previousDosService
    HOOK dosHookServe, dispatchDos, dosFrame, dosStackTop, previousDosService

/* A critical device error in the middle of the program's INT 21h call, as DOS raises it: the
   program's registers go onto its stack in DOS's order (AX lowest, ES highest, above them the
   INT 21h frame), AH holds the kind of operation and what may be answered, AL the drive, DI
   the device's error code and BP:SI the device's header; then INT 24h. A handler that answers
   gets the call failed with "fail on interrupt 24h" (53h); the answer is recorded. A handler
   that returns to the program itself unwinds this stack on its own. */
emulateCriticalError:
    pushw %es
    pushw %ds
    pushw %bp
    pushw %di
    pushw %si
    pushw %dx
    pushw %cx
    pushw %bx
    pushw %ax
    movb %cs:criticalOperation, %ah
    movb $2, %al                /* drive C: */
    movw %cs:criticalDeviceCode, %di
    movw %cs, %bp
    movw $criticalDeviceHeader, %si
    int $0x24
    movb %al, %cs:criticalAnswer
    popw %ax
    popw %bx
    popw %cx
    popw %dx
    popw %si
    popw %di
    popw %bp
    popw %ds
    popw %es
    movw $0x53, %ax
    pushw %bp
    movw %sp, %bp
    orw $0x0001, 6(%bp)
    popw %bp
    iretw

/* void callThroughVector(const FarAddress* handler, InterruptRegisters* registers)
   As the program's issueInterrupt, with its register moves, but the service is entered by a
   far call with the flags pushed, so that a hook can reach the handler it replaced. The
   handler's address comes in EAX, the record's in EDX. */
    .code16gcc
    .globl callThroughVector
callThroughVector:
    saveCallerState
    movl (%eax), %ecx
    movl %ecx, chainTarget
    loadRecordRegisters
    pushfw
    lcallw *%cs:chainTarget
    movzwl %sp, %esp
    pushfw
    storeRecordRegisters
    restoreCallerState
    retl

    .data
    .balign 4
    .globl previousClockService
    .globl previousKeyboardService
    .globl previousDosService
previousClockService:
    .long 0
previousKeyboardService:
    .long 0
previousDosService:
    .long 0
    .globl previousTimerTick
previousTimerTick:
    .long 0
chainTarget:
    .long 0
    .globl criticalOperation
    .globl criticalDeviceCode
    .globl criticalAnswer
criticalDeviceCode:
    .word 0
criticalOperation:
    .byte 0
criticalAnswer:
    .byte 0xFF
/* A block device's header: no next driver, attributes 0 (a block device). */
criticalDeviceHeader:
    .long 0xFFFFFFFF
    .word 0
    .skip 12

    .bss
    .balign 4
    .globl clockFrame
    .globl keyboardFrame
    .globl dosFrame
clockFrame:
    .skip 48
keyboardFrame:
    .skip 48
dosFrame:
    .skip 48
timerFrame:
    .skip 48
    .balign 16
    .skip 1024
clockStackTop:
    .skip 2048
keyboardStackTop:
    .skip 2048
dosStackTop:
    .skip 1024
timerStackTop:

    .section .note.GNU-stack, "", @progbits
