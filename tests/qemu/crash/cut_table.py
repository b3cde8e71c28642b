"""Counting what the cuts of one logged save leave: for each cut model, how many cuts leave the
old record, the new one, or lose it, with the cuts that lose it named; and the table row."""
import concurrent.futures
import hashlib
import threading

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


def count_cuts(base, writes, stretches, read_record, old, new, jobs=4):
    """(prefix Tally, subset Tally, subsets sampled, prefix cuts): read_record(image) gives
    the file's bytes (None: no file) after the file system's repair; it runs in `jobs`
    threads at once. Images that two cuts share are read once."""
    prefix_cuts = list(write_log.prefix_cuts(writes))
    subset_cuts, sampled = write_log.subset_cuts(stretches)
    seen = {}
    lock = threading.Lock()

    def outcome_of(kept):
        image = write_log.apply(base, kept)
        key = hashlib.sha1(image).digest()
        with lock:
            if key in seen:
                return seen[key]
        data = read_record(image)
        result = (record_text.outcome(data, old, new), data,
                  record_text.loss_kind(data, old, new))
        with lock:
            seen[key] = result
        return result

    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        prefix_results = list(pool.map(outcome_of, [kept for kept, _ in prefix_cuts]))
        subset_results = list(pool.map(outcome_of, [kept for kept, _ in subset_cuts]))
    prefix = Tally("prefix")
    for (_, description), (result, data, kind) in zip(prefix_cuts, prefix_results):
        prefix.add(result, description, data, kind)
    subset = Tally("subset")
    for (_, description), (result, data, kind) in zip(subset_cuts, subset_results):
        subset.add(result, description, data, kind)
    return prefix, subset, sampled, [(d, kept) for kept, d in prefix_cuts]


def row(name, prefix, subset, sampled):
    """One row of the README's table."""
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
