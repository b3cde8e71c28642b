/* issueInterrupt: one software interrupt with a full register image.

   void issueInterrupt(uint8_t number, InterruptRegisters* registers)

   The program is compiled with three register arguments: the number comes in AL and the
   record's address in EDX.

   The record's fields (in this order, 16 bits each): ax, bx, cx, dx, si, di, bp, ds, es,
   flags. Every register and the flags are loaded from it before the interrupt and stored back
   into it afterwards; the caller's own flags and segment registers come back at the end. The
   interrupt instruction's number byte is patched before each call, so that the service is
   entered exactly as by INT n. Interrupts 25h and 26h return with an extra flags word on the
   stack, which is discarded. */

    .code16gcc
    .text

    .globl issueInterrupt
issueInterrupt:
    pushl %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    pushl %edx                  /* the record's address, for after the call */
    pushw %ds
    pushw %es
    pushfw
    movb %al, patchedInterrupt + 1
    jmp 1f                      /* the prefetched bytes may hold the old number */
1:
    movl %edx, %esi
    pushw 18(%esi)              /* flags */
    movw 0(%esi), %ax
    movw 2(%esi), %bx
    movw 4(%esi), %cx
    movw 6(%esi), %dx
    movw 10(%esi), %di
    movw 12(%esi), %bp
    movw 16(%esi), %es
    pushw 14(%esi)              /* ds */
    movw 8(%esi), %si
    popw %ds
    popfw
patchedInterrupt:
    int $0
    movzwl %sp, %esp            /* a service may leave the upper half of ESP changed */
    pushfw
    cmpb $0x25, %cs:patchedInterrupt + 1
    je 2f
    cmpb $0x26, %cs:patchedInterrupt + 1
    jne 3f
2:
    popw %cs:savedServiceFlags
    addw $2, %sp
    pushw %cs:savedServiceFlags
3:
    pushw %ds
    pushw %es
    pushw %bp
    pushw %di
    pushw %si
    pushw %dx
    pushw %cx
    pushw %bx
    pushw %ax
    pushw %cs
    popw %ds
    /* Above the 20 bytes just pushed: the caller's flags, ES and DS, then the address. */
    movl 26(%esp), %edi
    popw 0(%edi)
    popw 2(%edi)
    popw 4(%edi)
    popw 6(%edi)
    popw 8(%edi)
    popw 10(%edi)
    popw 12(%edi)
    popw 16(%edi)
    popw 14(%edi)
    popw 18(%edi)
    popfw
    popw %es
    popw %ds
    popl %edx
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    retl

    .bss
savedServiceFlags:
    .skip 2

    .section .note.GNU-stack, "", @progbits
