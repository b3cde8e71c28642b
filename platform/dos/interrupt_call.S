/* issueInterrupt: one software interrupt with a full register image.

   void issueInterrupt(uint8_t number, InterruptRegisters* registers)

   The program is compiled with three register arguments: the number comes in AL and the
   record's address in EDX.

   Every register and the flags are loaded from the record (interrupt_registers.inc) before the
   interrupt and stored back into it afterwards; the caller's own flags and segment registers
   come back at the end. The interrupt instruction's number byte is patched before each call,
   so that the service is entered exactly as by INT n. Interrupts 25h and 26h return with an
   extra flags word on the stack, which is discarded. */

#include "platform/dos/interrupt_registers.inc"

    .code16gcc
    .text

    .globl issueInterrupt
issueInterrupt:
    saveCallerState
    movb %al, patchedInterrupt + 1
    jmp 1f                      /* the prefetched bytes may hold the old number */
1:
    loadRecordRegisters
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
    storeRecordRegisters
    restoreCallerState
    retl

    .bss
savedServiceFlags:
    .skip 2

    .section .note.GNU-stack, "", @progbits
