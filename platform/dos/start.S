/* The program's first instructions. DOS enters at offset 0100h of the prefix segment with CS
   and SS set to that segment; the compiled code expects DS, ES and SS to be that same segment,
   the direction flag clear and the upper halves of ESP and EBP zero. */

    .code16gcc

    .section .start, "ax"
    .globl _start
_start:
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

/* The command tail at offset 0080h of the prefix area: a count byte, then the text. */
    .globl prefixCommandTail
    .set prefixCommandTail, 0x81

    .section .note.GNU-stack, "", @progbits
