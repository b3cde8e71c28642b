/* A one-segment MS-DOS program: a 32-byte MZ header without relocations, then the load
   module, which DOS places at offset 0100h of the program's prefix segment. CS and SS are the
   prefix segment (FFF0h relative to the load module), so code, data and stack share one
   segment and every address below is an offset in it. The start-up code clears .bss. */

OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

kStackBytes = 0x2000;

SECTIONS
{
    .header 0 : AT(0)
    {
        SHORT(0x5A4D)                            /* "MZ" */
        SHORT(__file_bytes % 512)                /* bytes in the last page, 0 for a full one */
        SHORT((__file_bytes + 511) / 512)        /* pages of 512 bytes, the last one partial */
        SHORT(0)                                 /* relocation entries */
        SHORT(2)                                 /* header paragraphs */
        SHORT((__stack_top - __image_end + 15) / 16)  /* paragraphs needed beyond the image */
        SHORT(0xFFFF)                            /* paragraphs wanted at most */
        SHORT(0xFFF0)                            /* SS: the prefix segment */
        SHORT(__stack_top)                       /* SP */
        SHORT(0)                                 /* checksum, not checked */
        SHORT(0x0100)                            /* IP */
        SHORT(0xFFF0)                            /* CS: the prefix segment */
        SHORT(0x001C)                            /* where the (empty) relocation table stands */
        SHORT(0)                                 /* overlay number */
        LONG(0)                                  /* fills the header to two paragraphs */
    }

    .text 0x100 : AT(0x20)
    {
        *(.start)
        *(.text .text.*)
    }

    .rodata : { *(.rodata .rodata.*) }

    .data :
    {
        *(.data .data.*)
        __image_end = .;
    }
    /* From the image's end address, not from LOADADDR(.data): a program without data has no
       .data section, and its LOADADDR would be an address in the segment, 0E0h past the end of
       the file. MS-DOS refuses an image shorter than its header says ("Error in EXE file"). */
    __file_bytes = 0x20 + (__image_end - 0x100);

    .bss (NOLOAD) :
    {
        __bss_start = .;
        *(.bss .bss.* COMMON)
        . = ALIGN(2);
        __bss_end = .;
    }

    . = ALIGN(16);
    . = . + kStackBytes;
    __stack_top = .;

    /* The start-up code runs no constructors: there must be none. */
    .init_array : { *(.init_array .init_array.* .ctors .ctors.*) }
    ASSERT(SIZEOF(.init_array) == 0, "static constructors are not run in the DOS program")
    ASSERT(__stack_top <= 0xFFFE, "the program does not fit its one segment")

    /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.gnu*) *(.debug*) }
}
