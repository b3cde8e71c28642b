/* The entries through which the program's own services reach DOS and the BIOS:

   dosService       INT 21h
   dosServiceCxDs   INT 21h with DS loaded from CX (function 25h takes a far address in DS:DX)
   videoService     INT 10h
   keyboardService  INT 16h
   systemService    INT 15h

   They take AX, BX, CX and DX as they are and leave them as the service left them, with the
   service's carry flag; DS and ES are the program's segment on the way in. ESI, EDI and EBP
   (all 32 bits), DS and ES are kept, since a service may return something in BP or ES or change
   the upper half of a register (INT 10h 1130h, INT 15h C000h); the segment that the service
   left in ES is stored in serviceSegment. Entered with the 32-bit near call of the compiled
   code. */

    .code16
    .text

.macro serviceEntry name, number, loadDs=0
    .globl \name
\name:
    pushl %esi
    pushl %edi
    pushl %ebp
    pushw %ds
    pushw %es
    .if \loadDs
    movw %cx, %ds
    .endif
    int $\number
    jmp serviceLeave
.endm

    serviceEntry dosService, 0x21
    serviceEntry dosServiceCxDs, 0x21, 1
    serviceEntry videoService, 0x10
    serviceEntry keyboardService, 0x16
    serviceEntry systemService, 0x15

serviceLeave:
    movzwl %sp, %esp            /* a service may leave the upper half of ESP changed */
    movw %es, %cs:serviceSegment
    popw %es
    popw %ds
    popl %ebp
    popl %edi
    popl %esi
    retl

    .bss
    .globl serviceSegment
serviceSegment:
    .skip 2

    .section .note.GNU-stack, "", @progbits
