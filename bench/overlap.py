"""The pairs of bench/run-overlap: overlap.py TALLISK BENCH_MAILIMPORT WORK PAIRS PER_PAIR."""
import os
import subprocess
import sys
import threading
import time

tallisk, bench, work, pairs, perpair = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5])
reports = os.path.join(work, "reports")
config = os.path.join(work, "config")
mbox = os.path.join(work, "mbox")
os.makedirs(reports)
os.makedirs(config)
open(mbox, "wb").close()

env = dict(os.environ)
for name in ("QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"):
    env.pop(name, None)
env["XDG_CONFIG_HOME"] = config

next_message = 1


def append(count):
    global next_message
    subprocess.run([bench, "append-mbox", mbox, str(next_message), str(count)], check=True)
    next_message += count


def summary_rows():
    """The data rows of SUMMARY.prn: the lines between the heading and the first empty line."""
    try:
        with open(os.path.join(reports, "SUMMARY.prn"), encoding="utf-8", errors="replace") as f:
            lines = f.read().replace("\r\n", "\n").split("\n")
    except FileNotFoundError:
        return -1
    rows = 0
    for line in lines[1:]:
        if not line:
            break
        rows += 1
    return rows


def run(args, log):
    with open(log, "wb") as out:
        return subprocess.Popen([tallisk] + args, env=env, stdout=out, stderr=subprocess.STDOUT)


short = 0
waited = {"import": 0, "read": 0}
failed_exits = 0
times = []
print(f"{'pair':>4} {'files':>6} {'rows':>6} {'waited':>8} {'exit':>6} {'seconds':>8}")
for pair in range(1, pairs + 1):
    append(perpair)
    # Mail that keeps arriving while the two runs work.
    stop = threading.Event()

    def arriving():
        while not stop.wait(0.05):
            append(1)

    writer = threading.Thread(target=arriving)
    writer.start()
    logs = (os.path.join(work, f"import-{pair}.log"), os.path.join(work, f"read-{pair}.log"))
    start = time.perf_counter()
    a = run(["+m", mbox, reports], logs[0])
    b = run(["-m", reports], logs[1])
    codes = (a.wait(), b.wait())
    seconds = time.perf_counter() - start
    stop.set()
    writer.join()
    times.append(seconds)
    who = []
    for kind, log in zip(("import", "read"), logs):
        with open(log, encoding="utf-8", errors="replace") as f:
            if "Waiting for another run on " in f.read():
                waited[kind] += 1
                who.append(kind)
    files = sum(1 for name in os.listdir(reports) if name.endswith((".eml", ".txt", ".msg")))
    rows = summary_rows()
    if rows != files:
        short += 1
    if codes != (0, 0):
        failed_exits += 1
    print(f"{pair:>4} {files:>6} {rows:>6} {','.join(who) or '-':>8} {'%d,%d' % codes:>6} {seconds:>8.2f}")

times.sort()
print()
print(f"pairs: {pairs}; e-mails appended: {next_message - 1}; solutions in the folder: {files}")
print(f"pairs whose last summary lacked solutions: {short}")
print(f"pairs with an exit code other than 0: {failed_exits}")
print(f"the importing run waited in {waited['import']} pairs, the reading run in {waited['read']}")
print(f"seconds per pair: median {times[len(times) // 2]:.2f}, longest {times[-1]:.2f}")
sys.exit(1 if short or failed_exits else 0)
