/* The program's first instructions. DOS enters at offset 0100h of the prefix segment with CS
   and SS set to that segment; the compiled code expects DS, ES and SS to be that same segment,
   the direction flag clear and the upper halves of ESP and EBP zero.

   The compiled code is 386 code. Before the first 386 instruction the processor is checked with
   8086 instructions only: bits 12 to 15 of FLAGS cannot be cleared on an 8086 or 8088, and bits
   12 to 14 cannot be set on a 286 in real mode. On either the program says why through DOS
   (DS is the prefix segment at entry) and ends with status 255. */

    .code16

    .section .start, "ax"
    .globl _start
_start:
    pushf
    pushf
    popw %ax
    andw $0x0FFF, %ax
    pushw %ax
    popf
    pushf
    popw %ax
    andw $0xF000, %ax
    cmpw $0xF000, %ax
    je 1f                       /* an 8086 or 8088 */
    movw $0x7000, %ax
    pushw %ax
    popf
    pushf
    popw %ax
    popf                        /* the flags as they came */
    testw $0x7000, %ax
    jnz processorIs386
    pushf                       /* a 286: as the other path, one flags word on the stack */
1:
    popf
    movw $processorMessage, %dx
    movb $0x09, %ah
    int $0x21
    movw $0x4CFF, %ax
    int $0x21

    .globl processorIs386
processorIs386:
    .code16gcc
    movw %cs, %ax
    movw %ax, %ds
    movw %ax, %es
    movw %ax, %ss
    movl $__stack_top, %esp
    xorl %ebp, %ebp
    cld

    /* DOS does not clear the memory behind the image. */
    movw $__bss_start, %di
    movw $__bss_end, %cx
    subw %di, %cx
    xorb %al, %al
    rep stosb

    calll dosProgramEntry

    /* The program never comes back here; should it, it ends as a failed run. */
    movw $0x4CFF, %ax
    int $0x21

processorMessage:
    .ascii "YEARKEEP.EXE: needs an 80386 or later processor\r\n$"

/* The command tail at offset 0080h of the prefix area: a count byte, then the text. */
    .globl prefixCommandTail
    .set prefixCommandTail, 0x81

    .section .note.GNU-stack, "", @progbits
