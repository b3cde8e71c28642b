/* Interrupt handlers of the platform check: each records what it was entered with. */

    .code16
    .text

/* A service that returns with IRET: it records the registers and the flags image that the
   interrupt pushed, sets the carry flag in that image and returns fixed values. */
    .globl recordingHandler
recordingHandler:
    incb %cs:handlerCalls
    movw %ax, %cs:seenRegisters + 0
    movw %bx, %cs:seenRegisters + 2
    movw %cx, %cs:seenRegisters + 4
    movw %dx, %cs:seenRegisters + 6
    movw %si, %cs:seenRegisters + 8
    movw %di, %cs:seenRegisters + 10
    movw %bp, %cs:seenRegisters + 12
    pushw %bp
    movw %sp, %bp
    movw 6(%bp), %ax
    movw %ax, %cs:seenRegisters + 14
    orw $0x0001, 6(%bp)
    popw %bp
    movw $0x1111, %ax
    movw $0x2222, %bx
    movw $0x3333, %cx
    movw $0x4444, %dx
    movw $0x5555, %si
    movw $0x6666, %di
    movw $0x7777, %bp
    iretw

/* A service in the manner of DOS's absolute disk read and write (25h, 26h): it returns with a
   far RET, so that the flags it was entered with stay on the stack, and reports through the
   live flags. */
    .globl extraWordHandler
extraWordHandler:
    incb %cs:handlerCalls
    movw %ax, %cs:seenRegisters + 0
    movw $0x0ABC, %ax
    stc
    lretw

    .data
    .globl handlerCalls
    .globl seenRegisters
handlerCalls:
    .byte 0
    .balign 2
seenRegisters:
    .skip 16

    .section .note.GNU-stack, "", @progbits
