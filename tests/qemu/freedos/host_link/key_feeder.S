/* HOSTLINK's resident key feeder for a machine whose keyboard the runner cannot type on (Bochs
   without a display): the runner writes scan codes into the intra-application area while the
   machine is stopped, and at each timer tick this handler hands the next one to the keyboard
   controller with its command D2h, which puts the byte in the controller's output buffer as if
   the keyboard had sent it (IRQ 1, the BIOS's INT 9 and every hook on it). One byte a tick
   paces a key as a keyboard's serial line does. A reset request pulses the processor's reset
   line through the controller (command FEh): a warm restart that keeps the CMOS.

   0000:04F0 count of scan codes, 04F1-04FD the codes, 04FE reset request, 04FF codes sent. */

    .code16
    .section .text

    .globl keyFeederHandler
keyFeederHandler:
    pushw %ax
    pushw %bx
    pushw %ds
    xorw %ax, %ax
    movw %ax, %ds
    cmpb $0, 0x4FE
    je 1f
    movb $0, 0x4FE
    movb $0xFE, %al
    outb %al, $0x64
1:
    movb 0x4FF, %bl
    cmpb 0x4F0, %bl
    jae 2f
    inb $0x64, %al
    testb $0x03, %al            /* a byte waits in either direction */
    jnz 2f
    movb $0xD2, %al
    outb %al, $0x64
3:
    inb $0x64, %al
    testb $0x02, %al
    jnz 3b
    xorb %bh, %bh
    movb 0x4F1(%bx), %al
    outb %al, $0x60
    incb 0x4FF
2:
    popw %ds
    popw %bx
    popw %ax
    ljmpw *%cs:previousTimerVector

    .globl previousTimerVector
    .section .data
    .balign 2
previousTimerVector:
    .word 0, 0

    .section .note.GNU-stack, "", @progbits
