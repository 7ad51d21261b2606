#!/usr/bin/env python3
"""Writes the balance report (balance.md and its PNG plots) from the bot's
battle lines: one JSON object per battle, as --battle-log writes them."""

import argparse
import collections
import json
import math
import os
import statistics

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

DIFFICULTIES = ["easy", "middle", "hard"]
LEVELS = [1, 2, 3]
# The share of battles the default bot should win on every level.
TARGETS = {"easy": (0.60, 1.00), "middle": (0.25, 0.40), "hard": (0.05, 0.20)}
COLOURS = {"easy": "#4caf50", "middle": "#ff9800", "hard": "#e53935"}


def load(path):
    with open(path, encoding="utf-8") as f:
        return [json.loads(line) for line in f if line.strip()]


def group(battles):
    cells = collections.defaultdict(list)
    for b in battles:
        cells[(b["difficulty"], b["level"])].append(b)
    return cells


def median(values):
    return statistics.median(values) if values else 0.0


def pct(part, whole):
    return f"{100.0 * part / whole:.0f} %" if whole else "-"


def table(header, rows):
    lines = ["| " + " | ".join(header) + " |", "|" + "---|" * len(header)]
    lines += ["| " + " | ".join(str(c) for c in row) + " |" for row in rows]
    return "\n".join(lines)


def win_table(cells):
    rows = []
    for d in DIFFICULTIES:
        low, high = TARGETS[d]
        for level in LEVELS:
            v = cells.get((d, level), [])
            wins = sum(b["result"] == "win" for b in v)
            share = wins / len(v) if v else 0.0
            mark = "yes" if low <= share <= high or (d == "easy" and share >= low) else "no"
            rows.append([d, level, len(v), wins, pct(wins, len(v)), f"{low * 100:.0f}-{high * 100:.0f} %", mark,
                         f"{median([b['survived'] for b in v]):.0f}"])
    return table(["difficulty", "level", "battles", "wins", "won", "aim", "on aim", "median survival (s)"], rows)


FORM_BANDS = [(0.0, 0.5), (0.5, 0.6), (0.6, 0.7), (0.7, 0.8), (0.8, 0.9), (0.9, 1.01)]


def form_table(battles):
    """Wins by the form each battle was played at, every level together."""
    rows = []
    for low, high in FORM_BANDS:
        row = [f"{low:.1f} to {min(high, 1.0):.1f}" + (" (included)" if high > 1.0 else "")]
        for d in DIFFICULTIES:
            band = [b for b in battles if b["difficulty"] == d and low <= b.get("form", 0.0) < high]
            wins = sum(b["result"] == "win" for b in band)
            row.append(f"{wins} of {len(band)}" if band else "-")
        rows.append(row)
    return table(["form"] + list(DIFFICULTIES), rows)


def survival_plot(cells, out):
    fig, ax = plt.subplots(figsize=(9, 4.5))
    data, labels, colours = [], [], []
    for d in DIFFICULTIES:
        for level in LEVELS:
            data.append([b["survived"] for b in cells.get((d, level), [])] or [0])
            labels.append(f"{d}\nlevel {level}")
            colours.append(COLOURS[d])
    parts = ax.boxplot(data, labels=labels, patch_artist=True)
    for patch, colour in zip(parts["boxes"], colours):
        patch.set_facecolor(colour)
    ax.axhline(600, color="grey", linestyle="--", linewidth=1)
    ax.axhline(150, color="grey", linestyle=":", linewidth=1)
    ax.set_ylabel("seconds survived (600: won)")
    ax.set_title("Survival time by difficulty and level (dotted: boss 1 arrives)")
    fig.tight_layout()
    fig.savefig(os.path.join(out, "survival.png"), dpi=90)
    plt.close(fig)


def deaths(battles):
    causes = collections.defaultdict(collections.Counter)
    for b in battles:
        if b["result"] == "game_over":
            causes[b["difficulty"]][b.get("cause") or "unknown"] += 1
    kinds = sorted({k for c in causes.values() for k in c})
    rows = [[kind] + [causes[d][kind] for d in DIFFICULTIES] for kind in kinds]
    return table(["last hit from"] + DIFFICULTIES, rows)


def death_plot(battles, out):
    fig, ax = plt.subplots(figsize=(9, 4))
    bins = list(range(0, 630, 30))
    for d in DIFFICULTIES:
        times = [b["survived"] for b in battles if b["difficulty"] == d and b["result"] == "game_over"]
        ax.hist(times, bins=bins, alpha=0.55, label=d, color=COLOURS[d])
    ax.set_xlabel("battle time of the game over (s)")
    ax.set_ylabel("battles")
    ax.set_title("When battles are lost")
    ax.legend()
    fig.tight_layout()
    fig.savefig(os.path.join(out, "deaths.png"), dpi=90)
    plt.close(fig)


def over_time(battles, key):
    """Median of `key` at each sample time, over the battles still running then."""
    series = {}
    for d in DIFFICULTIES:
        at = collections.defaultdict(list)
        for b in battles:
            if b["difficulty"] == d:
                for sample in b["trace"]["timeline"]:
                    at[round(sample["t"] / 10) * 10].append(sample[key])
        series[d] = sorted((t, median(v)) for t, v in at.items())
    return series


def progress_plot(battles, out):
    fig, axes = plt.subplots(1, 2, figsize=(10, 4))
    for ax, key, label in ((axes[0], "kills", "kills"), (axes[1], "level", "player level")):
        for d, points in over_time(battles, key).items():
            if points:
                ax.plot([p[0] for p in points], [p[1] for p in points], label=d, color=COLOURS[d])
        ax.set_xlabel("battle time (s)")
        ax.set_ylabel(f"median {label}")
        ax.set_title(f"{label.capitalize()} over time (battles still running)")
        ax.legend()
    fig.tight_layout()
    fig.savefig(os.path.join(out, "progress.png"), dpi=90)
    plt.close(fig)


def boss_table(cells):
    rows = []
    for d in DIFFICULTIES:
        for level in LEVELS:
            v = cells.get((d, level), [])
            for number in (1, 2):
                seen = [boss for b in v for boss in b["trace"]["bosses"] if boss["boss"] == number]
                killed = [boss for boss in seen if "diedAt" in boss]
                fight = [boss["diedAt"] - boss["placedAt"] for boss in killed]
                left = [boss["healthLeft"] for boss in seen if "diedAt" not in boss]
                rows.append([d, level, number, pct(len(seen), len(v)), pct(len(killed), len(v)),
                             f"{median(fight):.0f}" if fight else "-",
                             f"{100 * median(left):.0f} %" if left else "-"])
    return table(["difficulty", "level", "boss", "met in", "killed in", "median fight (s)",
                  "health left when it won (median)"], rows)


def upgrade_table(battles):
    counts = collections.defaultdict(collections.Counter)
    for b in battles:
        for item in b["upgrades"]:
            counts[b["difficulty"]][item] += 1
    items = sorted({i for c in counts.values() for i in c}, key=lambda i: -sum(c[i] for c in counts.values()))
    per = {d: sum(1 for b in battles if b["difficulty"] == d) or 1 for d in DIFFICULTIES}
    rows = [[item] + [f"{counts[d][item] / per[d]:.1f}" for d in DIFFICULTIES] for item in items]
    return table(["item", "picks per easy battle", "per middle battle", "per hard battle"], rows), items, counts, per


def upgrade_plot(items, counts, per, out):
    fig, ax = plt.subplots(figsize=(9, 4))
    width = 0.27
    for k, d in enumerate(DIFFICULTIES):
        ax.bar([i + (k - 1) * width for i in range(len(items))], [counts[d][item] / per[d] for item in items],
               width, label=d, color=COLOURS[d])
    ax.set_xticks(range(len(items)))
    ax.set_xticklabels([i.removeprefix("Item") for i in items], rotation=30)
    ax.set_ylabel("picks per battle")
    ax.set_title("Upgrades picked")
    ax.legend()
    fig.tight_layout()
    fig.savefig(os.path.join(out, "upgrades.png"), dpi=90)
    plt.close(fig)


def earnings_table(cells):
    rows = []
    for d in DIFFICULTIES:
        for level in LEVELS:
            v = cells.get((d, level), [])
            coins = [b["coins"]["after"] - b["coins"]["before"] for b in v]
            energy = [b["energy"]["after"] - b["energy"]["before"] for b in v]
            prizes = [b["prizes"] for b in v]
            rows.append([d, level, f"{statistics.mean(coins):.0f}" if coins else "-",
                         f"{statistics.mean(energy):.0f}" if energy else "-",
                         f"{statistics.mean(prizes):.1f}" if prizes else "-"])
    return table(["difficulty", "level", "coins earned (mean)", "energy earned, launch cost included (mean)",
                  "reward-wheel prizes (mean)"], rows)


def kill_rate(cells):
    rates = {}
    for key, v in cells.items():
        minutes = sum(b["survived"] for b in v) / 60.0
        rates[key] = sum(b["kills"] for b in v) / minutes if minutes > 0 else 0.0
    return rates


def kill_rate_table(rates):
    rows = [[f"level {level}"] + [f"{rates.get((d, level), 0.0):.1f}" for d in DIFFICULTIES] for level in LEVELS]
    return table(["kills per minute"] + DIFFICULTIES, rows)


def kill_rate_plot(rates, out):
    fig, ax = plt.subplots(figsize=(7, 3.8))
    width = 0.27
    for k, d in enumerate(DIFFICULTIES):
        ax.bar([level + (k - 1) * width for level in LEVELS], [rates.get((d, level), 0.0) for level in LEVELS],
               width, label=d, color=COLOURS[d])
    ax.set_xticks(LEVELS)
    ax.set_xticklabels([f"level {level}" for level in LEVELS])
    ax.set_ylabel("kills per minute survived")
    ax.set_title("Kills per minute per level")
    ax.legend()
    fig.tight_layout()
    fig.savefig(os.path.join(out, "kill_rate.png"), dpi=90)
    plt.close(fig)


def inputs(args, battles):
    seeds = sorted({b["seed"] for b in battles})
    return "\n".join([
        f"- Commit: `{args.commit}`",
        f"- Battles: {len(battles)} = 3 difficulties x 3 levels x {len(seeds)} seeds (seeds {args.seeds}),"
        " one headless process each, on a fresh store prepared by `tools/balance/setup.txt`",
        f"- Bot skill: `{args.skill}`; upgrades by the bot's strategy; adverts and purchases declined;"
        " character level 1 (no character upgrades bought)",
        "- Model of play: every few frames the bot scores 16 stick headings (crowds, grenades lying on the"
        " ground, gems, crates, walls and corners) and runs the best one; it fights a boss from the edge of"
        " the gun's reach (7 to 11 units) instead of fleeing it, dodging the grenades once they land; it picks"
        " upgrades by a value table (damage and the weapons that fight on their own first), and at a share"
        " (1 - level) / 2 of the level-ups (15 % at 0.7) it takes its second choice instead; it drops the"
        " ultimate strike when it is ready and saves the super strikes' charge for it. The skill level (weak"
        " 0.3, normal 0.7, strong 1) sets how often it looks at the field, how far it watches, how often and"
        " how long it looks away, and how carefully it picks. The top of the range plays better in three"
        " ways: above 0.8 the player judges each enemy by its own speed (in full at 1), so a fast runner or"
        " kamikaze counts as closer than a slow brute; from 0.9 on it fights a boss from its feet (3 to 5"
        " units), inside the throw of its grenades, and keeps the ultimate strike until the health bar is"
        " below 0.45 or 9 enemies are close.",
        "- Form: a fair player is not the same in every battle. With a named skill each battle is played at"
        " a level drawn from its seed round the named one (standard deviation 0.22, kept within 0 to 1), so"
        " normal play ranges from off days near 0.3 to careful battles near 1, and consecutive seeds sample"
        " that range evenly (a golden-ratio sequence of quantiles); a number given to `--bot-skill` plays at"
        " exactly that level in every battle. Each battle's level is in its line as `form`.",
        f"- Sampling: {len(seeds)} battles a cell, so a cell's share carries about"
        f" {100 * math.sqrt(0.35 * 0.65 / max(len(seeds), 1)):.0f} points of noise (one standard deviation"
        " at 35 %); the forms of consecutive seeds are spread evenly, so the noise comes from the battles"
        " themselves, not from the draw of forms",
        f"- Wall time: {float(args.wall):.1f} s on {args.jobs} parallel processes",
        f"- Rerun: `bash tools/balance.sh --seeds {len(seeds)} --first-seed {seeds[0] if seeds else 1}"
        f" --skill {args.skill}`",
    ])


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--battles", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--commit", default="unknown")
    parser.add_argument("--seeds", default="")
    parser.add_argument("--skill", default="normal")
    parser.add_argument("--jobs", default="1")
    parser.add_argument("--wall", default="0")
    args = parser.parse_args()

    battles = load(args.battles)
    cells = group(battles)
    plots = os.path.join(args.out, "balance")
    os.makedirs(plots, exist_ok=True)
    survival_plot(cells, plots)
    death_plot(battles, plots)
    progress_plot(battles, plots)
    upgrades, items, counts, per = upgrade_table(battles)
    upgrade_plot(items, counts, per, plots)
    rates = kill_rate(cells)
    kill_rate_plot(rates, plots)

    sections = [
        "# Balance report",
        "Written by `tools/balance.sh` from headless bot battles; do not edit by hand.",
        "## Inputs", inputs(args, battles),
        "## What sets the win rates",
        "The difficulties differ by fixed factors (enemy health x1.2, x3, x6; strike damage x1.2, x1.4, x1.6;"
        " boss health 30, 60, 90); the content chooses what those factors act on. Runners and kamikazes"
        " (base health 0.32) fall to one shot on easy and middle but need a second one on hard until the"
        " gun's second damage pick, as brutes do; shooters and chargers fall to one shot everywhere. Runners"
        " run a little faster than the player and kamikazes much faster, so a player who does not read the"
        " enemies' speeds is caught by the ramping waves on middle and hard alike; one who does keeps ahead"
        " of them, and on hard only the best battles (form 0.9 and above) keep ahead of the tougher swarm."
        " The win rates therefore follow the share of battles played at the top of the form range (see the"
        " table of wins by form below). Walls built of rows of posts trapped the player in front of crowds;"
        " levels 2 and 3 keep their pillars and single obstacles but no longer those walls.",
        "## Wins and survival",
        "A battle is won when the clock runs out (600 s). The aim is for the default bot to win 60 % or more"
        " of easy battles, 25-40 % of middle and 5-20 % of hard ones, on every level.",
        win_table(cells),
        "Wins by the form the battle was played at (every level together):",
        form_table(battles),
        "![Survival time](balance/survival.png)",
        "## Time and cause of death",
        "The cause is what most likely dealt the last hit: a grenade lying close, else the nearest enemy"
        " within striking reach (by kind), else a shot from afar.",
        deaths(battles),
        "![Game-over times](balance/deaths.png)",
        "## Kills and level over time",
        "![Kills and level](balance/progress.png)",
        "## Kills per minute per level",
        kill_rate_table(rates),
        "![Kills per minute](balance/kill_rate.png)",
        "## How far each boss gets",
        "Boss 1 comes at 150 s, boss 2 after boss 1 is dead and the clock shows less than 250 s."
        " \"Health left\" is over the battles in which the boss was still standing at the end.",
        boss_table(cells),
        "## Upgrades picked",
        upgrades,
        "![Upgrades](balance/upgrades.png)",
        "## Coins and energy earned",
        earnings_table(cells),
    ]
    with open(os.path.join(args.out, "balance.md"), "w", encoding="utf-8") as f:
        f.write("\n\n".join(sections) + "\n")


if __name__ == "__main__":
    main()
