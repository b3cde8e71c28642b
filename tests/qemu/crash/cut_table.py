"""Counting what the cuts of one logged save leave: for each cut model, how many cuts leave the
old record, the new one, or lose it, with the cuts that lose it named; and the table row."""
import concurrent.futures
import hashlib

import record_text
import write_log


class Tally:
    def __init__(self, model):
        self.model = model
        self.counts = {"old": 0, "new": 0, "lost": 0}
        self.losses = []  # (description, what the file held, the loss's kind)

    def add(self, outcome, description, data, kind):
        self.counts[outcome] += 1
        if outcome == "lost":
            self.losses.append((description, data, kind))

    @property
    def total(self):
        return sum(self.counts.values())


def overlay_key(kept):
    """What the kept writes leave on the disk beyond the image before them: equal keys, equal
    disks."""
    sectors = {}
    for write in kept:
        for index in range(len(write.data) // 512):
            sectors[write.sector + index] = hashlib.sha1(
                write.data[index * 512:(index + 1) * 512]).digest()
    return tuple(sorted(sectors.items()))


def local_reader(base, read_record, jobs=4):
    """read_all for count_cuts: each cut's disk built in memory from the image before and
    read_record(image) run on it, `jobs` at once."""
    def read_all(cuts):
        with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
            return list(pool.map(lambda kept: read_record(write_log.apply(base, kept)), cuts))
    return read_all


def count_cuts(writes, stretches, read_all, old, new, subset_limit=write_log.SUBSET_LIMIT,
               subset_samples=write_log.SUBSET_SAMPLES):
    """(prefix Tally, subset Tally, subsets sampled, prefix cuts): read_all(list of kept
    writes) gives the file's bytes (None: no file) after the file system's repair, one per cut.
    Cuts that leave the same disk are read once."""
    prefix_cuts = list(write_log.prefix_cuts(writes))
    subset_cuts, sampled = write_log.subset_cuts(stretches, subset_limit, subset_samples)
    unique = {}
    for kept, _ in prefix_cuts + subset_cuts:
        unique.setdefault(overlay_key(kept), kept)
    keys = list(unique)
    data_of = dict(zip(keys, read_all([unique[key] for key in keys])))
    tallies = []
    for model, cuts in (("prefix", prefix_cuts), ("subset", subset_cuts)):
        tally = Tally(model)
        for kept, description in cuts:
            data = data_of[overlay_key(kept)]
            tally.add(record_text.outcome(data, old, new), description, data,
                      record_text.loss_kind(data, old, new))
        tallies.append(tally)
    return tallies[0], tallies[1], sampled, [(d, kept) for kept, d in prefix_cuts]


def row(name, prefix, subset, sampled):
    """One row of the power-cut table (doc/how-it-works.md)."""
    counts = prefix.counts
    return (f"| {name} | {counts['old']} / {counts['new']} / **{counts['lost']}** | "
            f"**{subset.counts['lost']}** of {subset.total}{' (sampled)' if sampled else ''} |")


def findings(name, tally, accepted=()):
    """The cuts that lose the record, but for the kinds of loss accepted (each kind a reason
    the caller states)."""
    found = [(d, data, kind) for d, data, kind in tally.losses if kind not in accepted]
    lines = [f"{name}, {tally.model} cut {description}: the record is lost (the file holds "
             f"{data!r})" for description, data, _ in found[:8]]
    if len(found) > 8:
        lines.append(f"{name}, {tally.model}: {len(found) - 8} more cuts lose it")
    return lines


def accepted_losses(tally, accepted):
    """{kind: count} of the losses of the accepted kinds."""
    counts = {}
    for _, _, kind in tally.losses:
        if kind in accepted:
            counts[kind] = counts.get(kind, 0) + 1
    return counts
