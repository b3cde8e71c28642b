"""A disk's write log as QEMU's blklogwrites block driver keeps it (the dm-log-writes format), and
the disks that a power cut can leave behind after the logged writes.

The log begins with a super block (magic, version, number of entries, sector size); then each
entry takes one log sector (sector, sector count, flags, data length, all little-endian 64-bit
words) and is followed by its data, whole sectors. Flags: FLUSH 1, FUA 2, DISCARD 4, MARK 8.

Two models of a cut:
- prefix: the disk after the first k writes, for every k (the writes reach the disk in the
  order they were issued);
- subset: the writes between two flushes may reach the disk in any order and any of them may
  be lost, so a cut in that stretch leaves every write before it plus any subset of its own
  writes. Stretches of up to SUBSET_LIMIT writes are taken whole; longer ones by a fixed
  random sample of SUBSET_SAMPLES subsets (the table says so).
"""
import itertools
import random
import struct

MAGIC = 0x6A736677736872
FLUSH, FUA, DISCARD, MARK = 1, 2, 4, 8
SUPER = struct.Struct("<QQQI")
ENTRY = struct.Struct("<QQQQ")
SUBSET_LIMIT = 12
SUBSET_SAMPLES = 4096


class Write:
    def __init__(self, number, sector, data, flags):
        self.number = number  # 1-based, in the order of the log
        self.sector = sector
        self.data = data
        self.flags = flags

    def __repr__(self):
        return f"#{self.number}@{self.sector}+{len(self.data) // 512}"


def read_log(path, flushes=True):
    """(writes, stretches): the data writes in order and the lists of them between flushes;
    with flushes False the log's flushes are not taken as the guest's, and all its writes are
    one stretch."""
    with open(path, "rb") as log:
        raw = log.read()
    magic, _version, count, sector_size = SUPER.unpack_from(raw, 0)
    if magic != MAGIC:
        raise ValueError(f"{path}: not a dm-log-writes log")
    writes, stretches, current = [], [], []
    at = sector_size
    for _ in range(count):
        sector, sectors, flags, _length = ENTRY.unpack_from(raw, at)
        at += sector_size
        data = raw[at:at + sectors * sector_size]
        at += sectors * sector_size
        if flushes and flags & FLUSH and current:
            stretches.append(current)
            current = []
        if sectors and not flags & (DISCARD | MARK):
            write = Write(len(writes) + 1, sector * sector_size // 512, data, flags)
            writes.append(write)
            current.append(write)
    if current:
        stretches.append(current)
    return writes, stretches


def apply(image, writes):
    disk = bytearray(image)
    for write in writes:
        start = write.sector * 512
        disk[start:start + len(write.data)] = write.data
    return bytes(disk)


def prefix_cuts(writes):
    """(writes kept, description) for each cut point: none written up to all of them."""
    for count in range(len(writes) + 1):
        yield writes[:count], f"after write {count} of {len(writes)}"


def subset_cuts(stretches, limit=SUBSET_LIMIT, samples=SUBSET_SAMPLES, seed=22):
    """(writes kept, description) for each subset of each stretch, or for `samples` of them
    where a stretch has more than `limit` writes; and whether any was sampled."""
    cuts, sampled = [], False
    before = []
    for number, stretch in enumerate(stretches, 1):
        if len(stretch) <= limit:
            choices = itertools.chain.from_iterable(
                itertools.combinations(stretch, size) for size in range(len(stretch) + 1))
        else:
            sampled = True
            rng = random.Random(seed + number)
            choices = ([w for w in stretch if rng.random() < 0.5] for _ in range(samples))
        for chosen in choices:
            kept = before + list(chosen)
            cuts.append((kept, f"stretch {number}: kept {list(chosen)} of {stretch}"))
        before = before + stretch
    return cuts, sampled
