#!/usr/bin/env python3
"""Writes the scenario of a soak run: a full server abused for a given number of simulated minutes.

    soak_scenario.py --minutes 60 --players 64 --seed 1 > soak.scn

Honest players (HonestAA...) join at the start, play, chat a little, ready up and never break a
rule; the other slots (ChurnAA...) come and go as abusers. Every simulated minute is cut into
slices of ten seconds, and each slice runs a few events drawn from EVENTS by weight. An event is
a function of the run's state and its random source that returns scenario lines; to add a kind
of abuse, write one and list it in EVENTS.

Lines that act on an abuser are guarded with sim_if_connected / sim_if_absent, because which
abuser the plugin has removed is the plugin's business. Before each such act the guarded line
"echo soak-reached KIND" is printed only if he is still there, so the report can tell what
reached a connected player from what was merely sent. Each minute starts with the console line
"soak minute N" and sim_heap (the soak script samples memory there: resident, and the heap by
the allocator's count) and ends with sim_clear, so simds's own records stay small.

Memory is judged at checkpoints that put the server in the same state each time: every abuser
gone, settings back to their defaults, war mode off, a fresh de_dust2 with the honest players on
it, records cleared; then "soak checkpoint N" and sim_heap. Before the first one every map is
visited with every map clean-up level, so buffers sized by the largest level exist from the start
and a later first visit of a large map cannot read as growth.

The run ends with the administrator unloading the plugin in the middle of a live match and
loading it again (refused, as any load after start-up is): the server must go on without a trace
of it. The counts of what was sent (cheaters, lock violations, logged setting changes, speed
hackers...) are written as "// soak-count NAME N" comments at the end for the report.
"""
import argparse
import random
import string
import sys

MAPS = ["de_dust2", "cs_office", "de_inferno", "de_train", "de_nuke"]
# Client settings the checker catches: cheats (banned or kicked) and broken values (kicked).
CHEAT_SETTINGS = ["r_drawothermodels=2", "mat_wireframe=1", "host_timescale=2", "r_drawworld=0", "cl_pitchspeed=300",
                  "fps_max=30"]
# Settings an administrator flips during the night, with the values tried. qx_active,
# qx_warmode and qx_force_dx remove or refuse honest players by design and are left to their
# own events (war mode) or out. The first value of each is the plugin's default: a flip to the
# value already set changes nothing and logs nothing.
FLIPS = {
    "qx_bancheaters": ["1", "0"],
    "qx_maxnamechanges": ["3", "0", "1", "10"],
    "qx_namechangeperiod": ["300", "0", "30"],
    "qx_kicknamethieves": ["0", "1"],
    "qx_crashblock": ["1", "0"],
    "qx_antispeedhack": ["1", "0", "2"],
    "qx_checkviewangles": ["1", "0"],
    "qx_crouchfix": ["0", "1"],
    "qx_antiflash": ["1", "0"],
    "qx_antismoke": ["0", "1"],
    "qx_dosprotect": ["1", "0"],
    "qx_ignoreplayerqueries": ["0", "1"],
    "qx_removals": ["0", "1", "2", "3"],
    "qx_deadvoice": ["1", "0"],
    "qx_readyup_max": ["10", "1", "5"],
    "qx_allowcashcalling": ["1", "0", "2"],
    "qx_fadetoblack": ["0", "1"],
    "qx_dramaticheadshots": ["0", "1"],
}
# Held by the server lock: each of these is set back and logged.
LOCK_VIOLATIONS = ["sv_maxcmdrate 100", "sv_maxupdaterate 101", "sv_client_predict 0", "sv_allow_wait_command 1"]
CLIENT_FLOOD = ["say spam", "kill", "status", "qx_status", "buy ak47", "timeleft", "ent_fire !self kill",
                "qx_players", "jointeam 3", "menuselect 1"]


NAME_CODES = string.ascii_uppercase + string.ascii_lowercase


def esc(text):
    """A quoted scenario text: every byte outside printable ASCII, quotes and backslashes escaped."""
    out = []
    for b in text.encode("utf-8", "surrogateescape") if isinstance(text, str) else text:
        if b == 0x22:
            out.append('\\"')
        elif b == 0x5C:
            out.append("\\\\")
        elif 0x20 <= b < 0x7F:
            out.append(chr(b))
        else:
            out.append("\\x%02x" % b)
    return '"' + "".join(out) + '"'


def hostile_name(rng):
    """Names that break chat, logs, command lines or buffers, or come close to it."""
    pieces = [
        "%s%n%d%x", "%%", "\";quit;\"", "'; kickid 2 ;'", "name;rcon_password x", "\\x", "{}()':",
        "Ünïcödé", "名前", "😀😀", "\u200b", "\u00a0", "\u00ad", "\u202eevil", "&amp", "#Cstrike_Title",
    ]
    kind = rng.randrange(7)
    if kind == 0:
        name = rng.choice(pieces) + rng.choice(pieces)
    elif kind == 1:
        name = "".join(rng.choice(pieces) for _ in range(rng.randint(3, 8)))  # far past 31 bytes
    elif kind == 2:
        name = "x" * rng.randint(31, 40)
    elif kind == 3:
        name = bytes(rng.choice([1, 2, 7, 9, 10, 13, 27, 0x7F, 0xC2, 0xFF]) for _ in range(3)) + b"ctl"
        return name
    elif kind == 4:
        # Overlong UTF-8 (a '/', a '.', a NUL spelled in more bytes than needed) and sequences
        # no encoder writes.
        overlong = [b"\xc0\xaf", b"\xe0\x80\xaf", b"\xf0\x80\x80\xaf", b"\xc1\xbf", b"\xc0\x80", b"\xe0\x80\xae",
                    b"\xf8\x88\x80\x80\x80", b"\xed\xa0\x80"]
        return b"Over" + b"".join(rng.choice(overlong) for _ in range(rng.randint(1, 4))) + b"long"
    elif kind == 5:
        # A multi-byte character across the engine's 31-byte name limit.
        char = rng.choice(["名", "😀", "Ü", "€"]).encode("utf-8")
        return b"x" * (31 - rng.randint(1, len(char) - 1)) + char + b"tail"
    else:
        name = "Player" + rng.choice(pieces)
    return name


def run(rng):
    """A velocity a player's keys ask for: walking or running in some direction on the ground."""
    return "%d,%d,0" % (rng.randint(-250, 250), rng.randint(-250, 250))


class Soak:
    def __init__(self, args):
        self.rng = random.Random(args.seed)
        self.players = args.players
        # Names two bytes apart: with qx_kicknamethieves on, names one byte apart imitate each other.
        self.honest = [("Honest" + NAME_CODES[i] * 2) for i in range(args.players * 5 // 8)]
        self.churn = [("Churn" + NAME_CODES[i] * 2) for i in range(args.players - len(self.honest))]
        self.settings = {name: values[0] for name, values in FLIPS.items()}
        self.war = False
        self.steam = 1000
        self.counts = {"cheaters": 0, "lock_violations": 0, "logged_flips": 0, "warmode_changes": 0,
                       "map_changes": 0, "hostile_renames": 0, "speedhackers": 0, "bad_angles": 0, "floods": 0, "queries": 0, "lo3": 0,
                       "readyups": 0, "auth_answers": 0, "nonfinite_moves": 0, "sequence_map_changes": 0,
                       "leaves_in_removal": 0, "active_toggles": 0, "checkpoints": 0}
        self.lines = []

    def abuser(self, rng):
        """An abuser for an act: one who is not on the server (a war-mode change or the plugin
        removed him) joins first, so that the act has someone to reach."""
        name = rng.choice(self.churn)
        self.out("sim_if_absent %s sim_connect %s steamid=%s" % (name, name, self.next_steam()),
                 "sim_if_connected %s sim_team %s %d" % (name, name, rng.choice([2, 3])))
        return name

    def reach(self, name, kind):
        """Counts one act of this kind, and prints its marker only if he is there to receive it."""
        self.counts[kind] += 1
        self.out("sim_if_connected %s echo soak-reached %s" % (name, kind))

    def out(self, *lines):
        self.lines.extend(lines)

    def next_steam(self):
        self.steam += 1
        return "STEAM_0:%d:%d" % (self.steam % 2, self.steam)

    def honest_join(self, name):
        team = 2 + self.honest.index(name) % 2
        self.out("sim_if_absent %s sim_connect %s steamid=STEAM_0:0:%d" % (name, name, 500 + self.honest.index(name)))
        return "sim_if_connected %s sim_team %s %d" % (name, name, team)

    def rejoin_honest(self):
        teams = [self.honest_join(n) for n in self.honest]
        self.out("sim_wait 2", *teams)
        # Players stand still until their movement keys ask for a velocity.
        self.out(*["sim_if_connected %s sim_set %s velocity=%s" % (n, n, run(self.rng)) for n in self.honest])


def ev_join_leave(s, rng):
    name = rng.choice(s.churn)
    if rng.random() < 0.5:
        s.out("sim_if_absent %s sim_connect %s steamid=%s" % (name, name, s.next_steam()),
              "sim_if_connected %s sim_team %s %d" % (name, name, rng.choice([1, 2, 3])))
    else:
        s.out("sim_if_connected %s sim_drop %s %s" % (name, name, rng.choice(["Disconnect by user.", "timed out"])))


def ev_hostile_rename(s, rng):
    name = s.abuser(rng)
    s.reach(name, "hostile_renames")
    s.out("sim_if_connected %s sim_setinfo %s name %s" % (name, name, esc(hostile_name(rng))))


def ev_hostile_connect(s, rng):
    # The engine's refusal or the plugin's: nobody with this name is ever on the server.
    s.out("sim_connect %s steamid=%s" % (esc(hostile_name(rng)).replace(" ", "_"), s.next_steam()))


def ev_cheater(s, rng):
    name = rng.choice(s.churn)
    # Only a join that happens is a cheater on the server: one still connected stays himself.
    s.out("sim_if_absent %s sim_connect %s steamid=%s %s" % (name, name, s.next_steam(), rng.choice(CHEAT_SETTINGS)))
    s.counts["cheaters"] += 1
    s.out("sim_if_connected %s echo soak-reached cheaters" % name,
          "sim_if_connected %s sim_team %s %d" % (name, name, rng.choice([2, 3])))


def ev_speedhack(s, rng):
    # Commands well past the tick rate (66); the engine's own budget is lifted at the start of
    # the run, or it would drop them before the plugin saw them.
    name = s.abuser(rng)
    s.reach(name, "speedhackers")
    s.out("sim_if_connected %s sim_set %s cmdrate=%d velocity=%s" % (name, name, rng.randint(100, 250), run(rng)))


def ev_bad_angles(s, rng):
    name = s.abuser(rng)
    s.reach(name, "bad_angles")
    pitch, roll = rng.choice([(rng.uniform(91, 180), 0), (0, rng.uniform(91, 180)), (-rng.uniform(91, 180), 0)])
    s.out("sim_if_connected %s sim_set %s angles=%.1f,0,%.1f velocity=%s" % (name, name, pitch, roll, run(rng)))


def ev_flood(s, rng):
    name = s.abuser(rng)
    s.reach(name, "floods")
    cmd = rng.choice(CLIENT_FLOOD)
    s.out(*["sim_if_connected %s sim_client %s %s" % (name, name, cmd) for _ in range(rng.randint(20, 60))])


def ev_nonfinite(s, rng):
    # What a broken or hostile client sends as numbers: NaN and infinities in the view angles
    # or in the velocity his keys ask for.
    name = s.abuser(rng)
    s.reach(name, "nonfinite_moves")
    bad = lambda: rng.choice(["nan", "-nan", "inf", "-inf"])
    if rng.random() < 0.5:
        angles = [bad() if rng.random() < 0.5 else "0" for _ in range(3)]
        if angles == ["0", "0", "0"]:
            angles[rng.randrange(3)] = bad()
        s.out("sim_if_connected %s sim_set %s angles=%s velocity=%s" % (name, name, ",".join(angles), run(rng)))
    else:
        velocity = [bad(), str(rng.randint(-250, 250)), "0"]
        rng.shuffle(velocity)
        s.out("sim_if_connected %s sim_set %s velocity=%s" % (name, name, ",".join(velocity)))


def ev_leave_in_removal(s, rng):
    # An abuser earns a kick or a ban and leaves while it is under way: between the plugin's
    # decision and the engine's command, or during the warning that comes first.
    name = rng.choice(s.churn)
    kind = rng.randrange(3)
    if kind == 0:
        s.out("sim_if_absent %s sim_connect %s steamid=%s %s" % (name, name, s.next_steam(), rng.choice(CHEAT_SETTINGS)),
              "sim_if_connected %s sim_team %s %d" % (name, name, rng.choice([2, 3])),
              "sim_wait %.2f" % rng.uniform(0, 3))
    elif kind == 1:
        name = s.abuser(rng)
        s.out(*["sim_if_connected %s sim_client %s %s" % (name, name, rng.choice(CLIENT_FLOOD))
                for _ in range(rng.randint(20, 40))])
    else:
        name = s.abuser(rng)
        s.out("sim_if_connected %s sim_setinfo %s name %s" % (name, name, esc(hostile_name(rng))))
    s.reach(name, "leaves_in_removal")
    s.out("sim_if_connected %s sim_drop %s %s" % (name, name, rng.choice(["Disconnect by user.", "timed out"])))


def ev_active_toggle(s, rng):
    # Turning the plugin off and on again removes every player by design; the honest ones rejoin.
    s.counts["active_toggles"] += 1
    s.out("qx_active 0", "sim_wait %.1f" % rng.uniform(0.5, 5), "qx_active 1", "sim_wait 3")
    s.rejoin_honest()


def ev_flip(s, rng):
    name = rng.choice(sorted(FLIPS))
    value = rng.choice([v for v in FLIPS[name] if v != s.settings[name]])
    s.settings[name] = value
    if name == "qx_allowcashcalling":
        s.counts["logged_flips"] += 1
    s.out("%s %s" % (name, value))


def ev_lock_violation(s, rng):
    s.counts["lock_violations"] += 1
    s.out(rng.choice(LOCK_VIOLATIONS))


def ev_map_change(s, rng):
    s.counts["map_changes"] += 1
    s.out("changelevel %s" % rng.choice(MAPS), "sim_wait 2")
    s.rejoin_honest()


def ev_war_mode(s, rng):
    s.counts["warmode_changes"] += 1
    s.war = not s.war
    s.out("qx_warmode %d" % int(s.war), "sim_wait 3")
    s.rejoin_honest()


def ev_sequence_map_change(s, rng):
    # The map changes while live-on-three counts its restarts or ready-up waits for players.
    if not s.war:
        return ev_war_mode(s, rng)
    s.counts["sequence_map_changes"] += 1
    if rng.random() < 0.5:
        s.out("qx_readyup 1", "sim_wait 1")
        for name in rng.sample(s.honest, min(len(s.honest), 6)):
            s.out("sim_if_connected %s sim_say %s !ready" % (name, name))
    else:
        s.out("qx_lo3")
    s.out("sim_wait %.2f" % rng.uniform(0, 4), "changelevel %s" % rng.choice(MAPS), "sim_wait 2")
    s.rejoin_honest()


def ev_ready_lo3(s, rng):
    if not s.war:
        return ev_war_mode(s, rng)
    if rng.random() < 0.5:
        s.counts["readyups"] += 1
        s.out("qx_readyup 1", "sim_wait 1")
        for name in rng.sample(s.honest, min(len(s.honest), 12)):
            s.out("sim_if_connected %s sim_say %s !ready" % (name, name))
            if rng.random() < 0.1:
                s.out("sim_if_connected %s sim_say %s !unready" % (name, name))
    else:
        s.counts["lo3"] += 1
        s.out("qx_lo3")
    s.out("sim_wait 8", "sim_round", "sim_wait 2", "sim_round")


def ev_round(s, rng):
    s.out("sim_round")
    for _ in range(rng.randint(1, 6)):
        victim, killer = rng.sample(s.honest, 2)
        s.out("sim_if_connected %s sim_kill %s %s%s" % (victim, victim, killer, rng.choice(["", " headshot"])))
    if rng.random() < 0.3:
        s.out("sim_if_connected %s sim_smoke %s 0 0 0" % (s.honest[0], s.honest[0]))


def ev_auth_host(s, rng):
    s.counts["auth_answers"] += 1
    kind = rng.randrange(6)
    if kind == 0:
        s.out("sim_http /auth mode=hang")
    elif kind == 1:
        garbage = bytes(rng.randrange(256) for _ in range(rng.randint(1, 300)))
        if garbage.startswith(b"1,"):
            garbage = b"x" + garbage
        s.out("sim_http /auth %s" % esc(garbage))
    elif kind == 2:
        s.out("sim_http /auth status=500 \"<html><body>down</body></html>\"")
    elif kind == 3:
        s.out("sim_http /auth mode=stream bytes=%d" % rng.choice([100, 70000, 200000]))
    elif kind == 4:
        s.out("sim_http /auth mode=disconnect \"{b64:League ok}\"")
    else:
        s.out("sim_http /auth \"{b64:League ok},{b64:%s}\"" % rng.choice(["Team Red", "%s%n", "\\\";quit"]))


def ev_query_flood(s, rng):
    for _ in range(rng.randint(10, 40)):
        s.counts["queries"] += 1
        kind = rng.randrange(5)
        if kind < 3:
            s.out("sim_query %s" % ["info", "players", "rules"][kind])
        elif kind == 3:
            s.out("sim_query raw %s" % esc(b"\xff\xff\xff\xff" + bytes([rng.choice(b"TUVWlqs")])
                                            + bytes(rng.randrange(256) for _ in range(rng.randint(0, 40)))))
        else:
            s.out("sim_packet %s" % esc(bytes(rng.randrange(256) for _ in range(rng.randint(0, 60)))))


def ev_honest_chat(s, rng):
    name = rng.choice(s.honest)
    s.out("sim_if_connected %s sim_say %s %s" % (name, name, rng.choice(["gg", "nice shot", "rush b", "eco"])))


# (event, weight per slice)
EVENTS = [
    (ev_join_leave, 6),
    (ev_hostile_rename, 4),
    (ev_hostile_connect, 1),
    (ev_cheater, 2),
    (ev_flood, 2),
    (ev_speedhack, 1),
    (ev_bad_angles, 0.5),
    (ev_nonfinite, 0.5),
    (ev_leave_in_removal, 1),
    (ev_active_toggle, 0.05),
    (ev_sequence_map_change, 0.1),
    (ev_flip, 3),
    (ev_lock_violation, 1),
    (ev_map_change, 0.15),
    (ev_war_mode, 0.1),
    (ev_ready_lo3, 0.3),
    (ev_round, 2),
    (ev_auth_host, 1),
    (ev_query_flood, 2),
    (ev_honest_chat, 3),
]


def prime_levels(s):
    """Every map once with every clean-up level, so level-sized buffers are at their largest."""
    for level in MAPS:
        s.out("changelevel %s" % level, "sim_wait 1")
        for removals in ("1", "2", "3"):
            s.out("qx_removals %s" % removals, "sim_round", "sim_wait 0.5")
    s.out("qx_removals %s" % s.settings["qx_removals"])


def checkpoint(s):
    """The same state every time, then the heap: what differs between two checkpoints is growth."""
    s.out(*["sim_if_connected %s sim_drop %s" % (n, n) for n in s.churn])
    for name, values in sorted(FLIPS.items()):
        if s.settings[name] != values[0]:
            s.settings[name] = values[0]
            if name == "qx_allowcashcalling":
                s.counts["logged_flips"] += 1
            s.out("%s %s" % (name, values[0]))
    if s.war:
        s.war = False
        s.counts["warmode_changes"] += 1
        s.out("qx_warmode 0")
    s.out("sim_http /auth \"{b64:League ok}\"", "changelevel de_dust2", "sim_wait 3")
    s.rejoin_honest()
    s.out("sim_wait 5", "sim_clear", "echo soak checkpoint %d" % s.counts["checkpoints"], "sim_heap")
    s.counts["checkpoints"] += 1


def unload_mid_match(s, rng):
    """The administrator unloads the plugin during a live match and tries to load it back."""
    s.counts["warmode_changes"] += 1
    s.out("qx_warmode 1", "sim_wait 3")
    s.rejoin_honest()
    s.out("qx_lo3", "sim_wait 2", "plugin_unload 0", "sim_wait 2")
    for name in rng.sample(s.honest, 4):
        s.out("sim_if_connected %s sim_say %s still here" % (name, name))
    s.out("sim_round", "sim_wait 2", "plugin_load addons/qorvex", "sim_wait 2",
          "sim_expect console \"This plugin must be loaded when you start the server\"",
          "sim_expect_vtables_pristine", "sim_vcr", "sim_expect vcr \"pristine\"")
    # The server goes on without it: players move, die, chat, leave.
    for name in rng.sample(s.honest, 8):
        s.out("sim_if_connected %s sim_set %s velocity=%s" % (name, name, run(rng)))
    victim, killer = rng.sample(s.honest, 2)
    s.out("sim_round", "sim_if_connected %s sim_kill %s %s" % (victim, victim, killer), "sim_wait 10")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--minutes", type=int, default=60)
    parser.add_argument("--players", type=int, default=64)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--slices", type=int, default=6, help="slices per minute")
    parser.add_argument("--checkpoint-every", type=int, default=10, help="minutes between memory checkpoints")
    parser.add_argument("--keep-records", action="store_true",
                        help="never clear simds's records: memory that grows for good, to see the judgement fail")
    args = parser.parse_args()
    s = Soak(args)
    s.out("sim_clock 2026-01-01 22:00", "sim_querykeep 50", "sim_http /auth \"{b64:League ok}\"",
          "sv_maxusrcmdprocessticks 0")
    # An hour writes far less than a log's 400 KiB: both logs start just short of it, so they
    # rotate early in the run and the report finds the run's lines on both sides of the rotation.
    s.out("sim_fillfile addons/qx_logs/qorvex.log 409536", "sim_fillfile addons/qx_logs/qx_bans.log 409536")
    prime_levels(s)
    checkpoint(s)
    for name in s.churn[: len(s.churn) // 2]:
        s.out("sim_connect %s steamid=%s" % (name, s.next_steam()), "sim_team %s %d" % (name, 2 + len(s.lines) % 2))
    s.out("sim_wait 5")
    events, weights = zip(*EVENTS)
    slice_seconds = 60.0 / args.slices
    for minute in range(args.minutes):
        if minute > 0 and minute % args.checkpoint_every == 0:
            checkpoint(s)
        s.out("echo soak minute %d" % minute, "sim_heap")
        for _ in range(args.slices):
            for event in s.rng.choices(events, weights, k=s.rng.randint(1, 3)):
                event(s, s.rng)
            s.out("sim_wait %.3f" % slice_seconds)
        if not args.keep_records:
            s.out("sim_clear")
    s.out("echo soak minute %d" % args.minutes, "sim_heap")
    checkpoint(s)
    unload_mid_match(s, s.rng)
    if args.keep_records:
        s.lines = [line for line in s.lines if line != "sim_clear"]
    s.counts["simulated_seconds"] = int(sum(float(line.split()[1]) for line in s.lines if line.startswith("sim_wait ")))
    s.out(*("// soak-count %s %d" % kv for kv in sorted(s.counts.items())))
    sys.stdout.write("\n".join(s.lines) + "\n")


if __name__ == "__main__":
    main()
