/* HOSTLINK's resident key feeder for a machine whose keyboard the runner cannot type on (Bochs
   without a display): the runner writes scan codes into the intra-application area while the
   machine is stopped, and at each timer tick this handler hands the next one to the keyboard
   controller with its command D2h, which puts the byte in the controller's output buffer as if
   the keyboard had sent it (IRQ 1, the BIOS's INT 9 and every hook on it). One byte a tick
   paces a key as a keyboard's serial line does. At the tick after the last code it can put two
   bytes back into the program (the runner's hold of a run, a jump to itself, ends there: a
   write by the processor reaches the code an emulator has already decoded). A reset request
   pulses the processor's reset line through the controller (command FEh): a warm restart that
   keeps the CMOS.

   0000:04F0 count of scan codes, 04F1-04F8 the codes, 04F9 the segment and 04FB the offset of
   the two bytes at 04FC to put back, 04FE requests (bit 0 reset, bit 1 put back), 04FF codes
   sent. */

    .code16
    .section .text

    .globl keyFeederHandler
keyFeederHandler:
    pushw %ax
    pushw %bx
    pushw %ds
    pushw %es
    xorw %ax, %ax
    movw %ax, %ds
    testb $0x01, 0x4FE
    jz 1f
    andb $0xFE, 0x4FE
    movb $0xFE, %al
    outb %al, $0x64
1:
    movb 0x4FF, %bl
    cmpb 0x4F0, %bl
    jae 4f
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
    jmp 2f
4:
    testb $0x02, 0x4FE          /* every code sent, a tick ago at least */
    jz 2f
    movw 0x4F9, %es
    xorb %bh, %bh
    movb 0x4FB, %bl
    movw 0x4FC, %ax
    movw %ax, %es:(%bx)
    andb $0xFD, 0x4FE
2:
    popw %es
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
