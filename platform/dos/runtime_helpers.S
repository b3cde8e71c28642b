/* The memory helpers that the compiler calls for block copies and clears. The host's libgcc
   and C library are 32-bit code and cannot be linked into this program. Each stands in a
   section of its own, so that the link leaves out those that no code calls. */

    .code16gcc

/* The program is compiled with three register arguments: EAX, EDX and ECX, in order. */

/* void* memset(void* destination, int value, size_t count) */
    .section .text.memset, "ax"
    .globl memset
memset:
    pushl %edi
    movl %eax, %edi
    xchgl %eax, %edx            /* AL: the value; EDX keeps the destination */
    rep stosb
    movl %edx, %eax
    popl %edi
    retl

/* void* memcpy(void* destination, const void* source, size_t count) */
    .section .text.memcpy, "ax"
    .globl memcpy
memcpy:
    pushl %edi
    pushl %esi
    movl %eax, %edi
    movl %edx, %esi
    rep movsb
    popl %esi
    popl %edi
    retl

/* void* memmove(void* destination, const void* source, size_t count) */
    .section .text.memmove, "ax"
    .globl memmove
memmove:
    pushl %edi
    pushl %esi
    movl %eax, %edi
    movl %edx, %esi
    cmpl %esi, %edi
    jbe 1f
    /* An overlapping move to a higher address copies from the end backwards. */
    leal -1(%esi,%ecx), %esi
    leal -1(%edi,%ecx), %edi
    std
    rep movsb
    cld
    jmp 2f
1:
    rep movsb
2:
    popl %esi
    popl %edi
    retl

    .section .note.GNU-stack, "", @progbits
