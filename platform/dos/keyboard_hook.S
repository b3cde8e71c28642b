/* The keyboard hook: it sees every keystroke's scan code before the BIOS stores the key.
   Ctrl+Break (the Scroll Lock key's make code 46h with Ctrl held and Alt not) sets the break
   request; Ctrl+Num Lock (45h, Ctrl held, Alt not) sets the pause request. Both are consumed,
   and so is the release code of each: a BIOS may act on the release (some run their own
   Ctrl+Break there: the key buffer emptied, INT 1Bh called), which would hand DOS a break of
   its own. While the pause is on, the next make code other than a shift, Ctrl, Alt, a lock key
   or Insert ends the pause and is consumed; Ctrl+Break then only ends the pause. Other release
   codes and the E0h/E1h prefixes always pass; when a code behind a prefix is consumed, the
   BIOS's note of the prefix is cleared, as the BIOS would have done on taking the code. */

    .code16
    .text

/* AL = scan code. Returns with the carry flag set when the keystroke is consumed. The codes
   with bit 7 set are the releases and the E0h/E1h prefixes. */
classifyKeystroke:
    pushw %ds
    pushw %bx
    movw $0x0040, %bx
    movw %bx, %ds               /* the BIOS data area, up to the return */
    movb 0x17, %bh              /* the BIOS shift flags: bit 2 Ctrl, bit 3 Alt */
    movb %al, %bl
    andb $0x7F, %bl
    testb $0x80, %al
    jz 2f
    /* A release or a prefix: consumed only when it ends a keystroke that was consumed. */
    cmpb %bl, %cs:consumedMakeCode
    jne 9f
    movb $0, %cs:consumedMakeCode
    jmp 8f
2:
    cmpb $0, %cs:pauseRequest
    jne 5f
    testb $0x08, %bh
    jnz 9f
    testb $0x04, %bh
    jz 9f
    cmpb $0x46, %al
    jne 1f
    movb $1, %cs:breakRequest
    jmp 7f
1:
    cmpb $0x45, %al
    jne 9f
    movb $1, %cs:pauseRequest
    jmp 7f
5:  /* the pause is on */
    cmpb $0x46, %al
    jne 6f
    testb $0x04, %bh
    jz 9f                       /* Scroll Lock alone does not end the pause */
    movb $0, %cs:pauseRequest
7:
    movb %al, %cs:consumedMakeCode
    jmp 8f
6:
    cmpb $0x2A, %al             /* left Shift */
    je 9f
    cmpb $0x36, %al             /* right Shift */
    je 9f
    cmpb $0x1D, %al             /* Ctrl */
    je 9f
    cmpb $0x38, %al             /* Alt */
    je 9f
    cmpb $0x3A, %al             /* Caps Lock */
    je 9f
    cmpb $0x45, %al             /* Num Lock */
    je 9f
    cmpb $0x52, %al             /* Insert */
    je 9f
    movb $0, %cs:pauseRequest
8:  /* consumed */
    andb $0xFC, 0x96            /* keyboard status byte 3: bit 1 "last code E0h", bit 0 "E1h" */
    stc
    jmp 10f
9:
    clc
10:
    popw %bx
    popw %ds
    ret

/* Interrupt 15h: function 4Fh is the BIOS's keyboard intercept, called from its keyboard
   interrupt with the scan code in AL and the carry flag set; a handler that returns with the
   carry flag clear makes the BIOS drop the keystroke. Every other function passes on with the
   flags it came with. */
    .globl keyboardInterceptHandler
keyboardInterceptHandler:
    cmpb $0x4F, %ah
    jne 2f
    call classifyKeystroke
    jnc 1f
    clc
    lret $2
1:
    stc
    ljmp *%cs:previousKeyboardIntercept
2:
    ljmp *%cs:previousKeyboardIntercept

/* Interrupt 9, where the BIOS has no intercept: the scan code is read from the keyboard
   controller before the BIOS reads it. A consumed keystroke is acknowledged here. */
    .globl keyboardInterruptHandler
keyboardInterruptHandler:
    pushw %ax
    pushfw
    inb $0x60, %al
    call classifyKeystroke
    jnc 1f
    popfw
    movb $0x20, %al
    outb %al, $0x20             /* end of interrupt */
    popw %ax
    iretw
1:
    popfw
    popw %ax
    ljmp *%cs:previousKeyboardInterrupt

    .data
    .globl breakRequest
    .globl pauseRequest
    .globl previousKeyboardIntercept
    .globl previousKeyboardInterrupt
breakRequest:
    .byte 0
pauseRequest:
    .byte 0
consumedMakeCode:               /* the make code whose release is still to be consumed */
    .byte 0
    .balign 2
previousKeyboardIntercept:
    .long 0
previousKeyboardInterrupt:
    .long 0

    .section .note.GNU-stack, "", @progbits
