/* The handlers that the frame points the divide, overflow, Ctrl+C exit and critical-error
   interrupts at, and the one that holds the BIOS's Ctrl+Break interrupt where the keyboard hook
   is on interrupt 9. */

    .code16
    .text

/* Interrupt 24h: DOS meets a hardware fault and would ask the user what to do. Nobody is
   asked: the condition is recorded for the file operation that met it, and the call is
   abandoned. From DOS 3.10 on the answer "fail" (AL = 3) makes DOS return from the call with
   the carry flag set; where DOS offers no "fail" (before 3.10, or when AH bit 3 is clear),
   the handler returns to the program itself, straight behind its INT 21h, with the carry flag
   set. DOS's internal state is then settled again by the program's next call above 0Ch.

   On entry: AH bit 7 clear for a disk drive, AH bit 3 "fail allowed"; DI's low byte is the
   device's error code. The stack holds the return address and flags of this interrupt, then
   the program's AX, BX, CX, DX, SI, DI, BP, DS and ES as they were at its INT 21h, then the
   return address and flags of that INT 21h. */
    .globl criticalErrorHandler
criticalErrorHandler:
    pushw %ax
    movw %di, %ax
    movb %al, %cs:criticalErrorCode
    popw %ax
    movb %ah, %cs:criticalErrorDeviceFlags
    movb $1, %cs:criticalErrorRaised
    testb $0x08, %ah
    jz 1f
    movb $3, %al
    iretw
1:
    addw $6, %sp
    popw %ax
    popw %bx
    popw %cx
    popw %dx
    popw %si
    popw %di
    popw %bp
    popw %ds
    popw %es
    movw $0x53, %ax             /* "fail on interrupt 24h", as DOS reports it */
    pushw %bp
    movw %sp, %bp
    orw $0x0001, 6(%bp)         /* the carry flag in the INT 21h flags image */
    popw %bp
    iretw

/* Interrupts 23h and 1Bh: nothing to do. Returning from 23h with IRET makes DOS continue the
   call that it interrupted for its Ctrl+C check; the program's own keyboard hook acts on
   Ctrl+Break. */
    .globl ignoredInterruptHandler
ignoredInterruptHandler:
    iretw

/* Interrupts 0 and 4: a division that does not fit, or an overflow test of the processor.
   Both can only come from the program's own code, where SS is its segment; the run ends with
   the overflow error. */
    .globl processorTrapHandler
processorTrapHandler:
    pushw %cs
    popw %ds
    pushw %cs
    popw %es
    movzwl %sp, %esp
    cld
    .code16gcc
    calll processorOverflowTrap
    .code16

    .data
    .globl criticalErrorRaised
    .globl criticalErrorCode
    .globl criticalErrorDeviceFlags
criticalErrorRaised:
    .byte 0
criticalErrorCode:
    .byte 0
criticalErrorDeviceFlags:
    .byte 0

    .section .note.GNU-stack, "", @progbits
