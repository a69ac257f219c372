#!/usr/bin/python3
"""Runs every benchmark next to its peer and prints one line per benchmark.

Started by bench/run.sh after the release build; see bench/README.md. Ours and
the peer alternate within each repetition (the order flips every repetition),
so a change in the machine's load hits both alike.
"""
import argparse
import os
import re
import shutil
import socket
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import time
import json
import urllib.parse
import urllib.request

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MiB = 1024 * 1024


def log(text):
    print(text, file=sys.stderr, flush=True)


def load_average():
    return "%.1f" % os.getloadavg()[0]


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def parse_fields(text):
    return {k: float(v) for k, v in re.findall(r"(\w+)=([-0-9.]+)", text)}


def timed(command, env=None, cwd=None, timeout=3600):
    """Runs a command under /usr/bin/time; returns (stdout, seconds, peak RSS in KiB)."""
    start = time.monotonic()
    done = subprocess.run(["/usr/bin/time", "-f", "RSSKB=%M"] + command, env=env, cwd=cwd, timeout=timeout,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    seconds = time.monotonic() - start
    if done.returncode != 0:
        raise RuntimeError("%s failed (%d): %s" % (command[0], done.returncode, done.stderr[-2000:]))
    rss = int(re.findall(r"RSSKB=(\d+)", done.stderr)[-1])
    return done.stdout, seconds, rss


class Service:
    """The local catalogue service on a free port with small demo data."""

    def __init__(self, build, folder):
        self.data = os.path.join(folder, "service-data")
        self.process = subprocess.Popen(
            [os.path.join(build, "bin", "brindlex-service"), "--data", self.data, "--port", "0",
             "--demo-size", "small", "--quiet"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        first = self.process.stdout.readline().strip()
        if not first.startswith("listening on "):
            raise RuntimeError("service did not start: " + first)
        self.base = first[len("listening on "):]

    def get_json(self, path):
        with urllib.request.urlopen(self.base + path) as reply:
            body = json.loads(reply.read().decode("utf-8"))
        return body.get("data", body) if isinstance(body.get("data"), dict) else body

    def media_of_size(self, size):
        """The media address of one demo video, made `size` bytes long."""
        rows = self.get_json("/get_new_video.php?pingtai=0&CrawleNumStr=1&page=1")["mess"]["article"]
        link = rows[0]["url"]
        media = self.get_json("/get_jiexi.php?url=" + urllib.parse.quote(link, safe=""))["video"]
        item = int(re.search(r"/media/(\d+)\.mp4", media).group(1))
        with sqlite3.connect(os.path.join(self.data, "catalogue.sqlite")) as db:
            db.execute("UPDATE items SET media_size = ? WHERE id = ?", (size, item))
        return media

    def stop(self):
        self.process.terminate()
        self.process.wait()


class Nginx:
    """A private nginx-light in the foreground: own prefix, config, pid and logs."""

    def __init__(self, folder):
        self.prefix = os.path.join(folder, "nginx")
        self.root = os.path.join(self.prefix, "www")
        os.makedirs(os.path.join(self.prefix, "logs"), exist_ok=True)
        os.makedirs(self.root, exist_ok=True)
        self.port = free_port()
        user = "user root;\n" if os.geteuid() == 0 else ""
        config = os.path.join(self.prefix, "nginx.conf")
        with open(config, "w") as f:
            f.write(user + "daemon off;\nworker_processes 1;\npid %s/nginx.pid;\n"
                    "error_log %s/logs/error.log warn;\nevents { worker_connections 256; }\n"
                    "http {\n  access_log off;\n  sendfile on;\n  tcp_nopush on;\n"
                    "  default_type application/octet-stream;\n"
                    "  server { listen 127.0.0.1:%d; root %s; }\n}\n"
                    % (self.prefix, self.prefix, self.port, self.root))
        self.process = subprocess.Popen(["nginx", "-p", self.prefix + "/", "-c", config, "-e",
                                         os.path.join(self.prefix, "logs", "error.log")],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(100):
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=0.2).close()
                break
            except OSError:
                time.sleep(0.05)
        else:
            raise RuntimeError("nginx did not start")
        self.base = "http://127.0.0.1:%d" % self.port

    def stop(self):
        self.process.terminate()
        self.process.wait()


def median(values):
    return statistics.median(values) if values else float("nan")


def line(name, ours, peer, ratio, goal, verdict):
    print("%-44s | %-22s | %-22s | %-6s | %-34s | %s" % (name, ours, peer, ratio, goal, verdict), flush=True)


def bench_big_file(args, build, folder, servers, label=""):
    """Goal 1: one 1 GiB file, the download entry against curl -o."""
    size = args.big_mib * MiB
    out = os.path.join(folder, "out")
    for name, url in servers:
        ours, peer, ours_rss, peer_rss, pairs = [], [], [], [], []
        for rep in range(args.repetitions):
            order = ["ours", "curl"] if rep % 2 == 0 else ["curl", "ours"]
            times = {}
            for who in order:
                shutil.rmtree(out, ignore_errors=True)
                os.makedirs(out)
                if who == "ours":
                    text, _, rss = timed([os.path.join(build, "bench", "bench_entry_download"), url, out], env=gui_env())
                    fields = parse_fields(text)
                    if fields.get("ok") != 1 or fields.get("bytes") != size:
                        raise RuntimeError("entry download incomplete: " + text)
                    times["ours"] = fields["seconds"]
                    ours_rss.append(rss)
                else:
                    target = os.path.join(out, "curl.mp4")
                    text, _, rss = timed(["curl", "-s", "-o", target, "-w", "%{time_total}", url])
                    if os.path.getsize(target) != size:
                        raise RuntimeError("curl download incomplete")
                    times["curl"] = float(text)
                    peer_rss.append(rss)
            ours.append(times["ours"])
            peer.append(times["curl"])
            pairs.append(times["ours"] / times["curl"])
            log("  %s rep %d: ours %.2f s, curl %.2f s (load %s)" % (name, rep + 1, times["ours"], times["curl"],
                                                                       load_average()))
        shutil.rmtree(out, ignore_errors=True)
        ratio = median(ours) / median(peer)
        held = max(pairs) <= 0.7
        rss_ok = max(ours_rss) <= 32 * 1024
        line("%d MiB file from %s vs curl -o%s" % (args.big_mib, name, label),
             "%.2f s, RSS %.1f MiB" % (median(ours), max(ours_rss) / 1024),
             "%.2f s, RSS %.1f MiB" % (median(peer), max(peer_rss) / 1024),
             "%.2f" % ratio, "≤ 0.70 in every run (worst %.2f); RSS ≤ 32 MiB" % max(pairs),
             "met" if held and rss_ok else "MISSED")


def bench_batch(args, build, label=""):
    """Goal 2: 200 files of 2 MiB, the batch download (5 threads) against aria2c -j5."""
    text, _, _ = timed([os.path.join(build, "bench", "bench_batch_download"), str(args.batch_files),
                          str(args.repetitions), "compare"], env=gui_env())
    sys.stderr.write(text)
    ours = [float(x) for x in re.findall(r"^round \d+: .*?batch ([0-9.]+) s", text, re.M)]
    peer = [float(x) for x in re.findall(r"^round \d+: .*?aria2c ([0-9.]+) s", text, re.M)]
    fields = parse_fields(text)
    rss, aria_rss = fields["batch_peak_rss_kb"], fields["aria_peak_rss_kb"]
    same = "files identical: NO" not in text
    ratio = median(ours) / median(peer)
    line("%d x 2 MiB, batch 5 threads vs aria2c -j5%s" % (args.batch_files, label),
         "%.2f s, RSS %.1f MiB" % (median(ours), rss / 1024), "%.2f s, RSS %.1f MiB" % (median(peer), aria_rss / 1024),
         "%.2f" % ratio, "≤ 0.80; RSS ≤ 48 MiB",
         "met" if ratio <= 0.8 and rss <= 48 * 1024 and same else "MISSED" + ("" if same else " (files differ)"))


def bench_idle(args, build):
    """Goal 3: 1,000 idle entries, CPU over 10 s and memory; a plain text list is the yardstick."""
    ours_cpu, ours_rss, plain_cpu, plain_rss = [], [], [], []
    for rep in range(args.repetitions):
        for kind in (["entries", "plain"] if rep % 2 == 0 else ["plain", "entries"]):
            text, _, _ = timed([os.path.join(build, "bench", "bench_idle_list"), kind, "1000", "10"], env=gui_env())
            fields = parse_fields(text)
            (ours_cpu if kind == "entries" else plain_cpu).append(fields["cpu_percent"])
            (ours_rss if kind == "entries" else plain_rss).append(fields["rss_kb"])
        log("  idle rep %d: entries %.3f %% %.0f MiB, plain %.3f %% %.0f MiB (load %s)" % (
            rep + 1, ours_cpu[-1], ours_rss[-1] / 1024, plain_cpu[-1], plain_rss[-1] / 1024, load_average()))
    cpu, rss = median(ours_cpu), median(ours_rss) / 1024
    line("1,000 idle entries (10 s), vs plain list", "%.3f %% CPU, RSS %.0f MiB" % (cpu, rss),
         "%.3f %% CPU, RSS %.0f MiB" % (median(plain_cpu), median(plain_rss) / 1024),
         "%.2f" % (median(ours_rss) / median(plain_rss)), "CPU ≤ 0.1 %; RSS ≤ 100 MiB (ratio: RSS)",
         "met" if cpu <= 0.1 and rss <= 100 else "MISSED")


def bench_paste(args, build):
    """Goal 4: links pasted into the list on screen, 1,000 and 10,000."""
    for count, goal in ((1000, 1.0), (10000, 10.0)):
        totals = []
        for rep in range(args.repetitions):
            text, _, _ = timed([os.path.join(build, "bench", "bench_list_insert"), str(count)], env=gui_env())
            fields = parse_fields(text)
            if fields.get("rows") != count:
                raise RuntimeError("list holds %s rows" % fields.get("rows"))
            totals.append(fields["total_ms"] / 1000)
            log("  paste %d rep %d: %.2f s (load %s)" % (count, rep + 1, totals[-1], load_average()))
        m = median(totals)
        line("%s links pasted into the list on screen" % format(count, ","),
             "%.2f s (%.0f µs a link)" % (m, m * 1e6 / count), "-", "-", "≤ %g s" % goal,
             "met" if m <= goal else "MISSED")


def bench_startup(args, build, service):
    """Goal 5: start-up to the login window shown against a program with one web view."""
    home = tempfile.mkdtemp(prefix="startup-", dir=args.folder)
    os.makedirs(os.path.join(home, "config"))
    # The vocabularies an installation ships beside the program: without them
    # the main window stops at a box asking to check the configuration.
    for name in os.listdir(os.path.join(ROOT, "config")):
        if name.endswith(".json"):
            shutil.copy(os.path.join(ROOT, "config", name), os.path.join(home, "config", name))
    with open(os.path.join(home, "config", "BrindlexConfig.ini"), "w") as f:
        f.write("[Service]\nApiHost=%s\nAnalysisHost=%s\nWebHost=%s\n" % ((service.base,) * 3))
    env = gui_env()
    env.update(QT_QUICK_BACKEND="software", QTWEBENGINE_CHROMIUM_FLAGS="--no-sandbox")

    def launch(program):
        start = time.monotonic()
        process = subprocess.Popen([os.path.join(build, "bench", program)], cwd=home, env=env,
                                   stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        shown = None
        for text in process.stdout:
            if text.startswith("shown_ms=") and shown is None:
                shown = time.monotonic() - start
        process.wait(timeout=120)
        if shown is None:
            raise RuntimeError(program + " never showed a window")
        return shown

    ours, peer = [], []
    for rep in range(args.repetitions + 2):
        for who in (["ours", "peer"] if rep % 2 == 0 else ["peer", "ours"]):
            if who == "ours":
                ours.append(launch("bench_startup"))
            else:
                peer.append(launch("bench_webview_peer"))
        log("  start-up rep %d: ours %.3f s, web view %.3f s (load %s)" % (rep + 1, ours[-1], peer[-1],
                                                                           load_average()))
    ratio = median(ours) / median(peer)
    line("start-up to the login window vs one web view", "%.3f s" % median(ours), "%.3f s" % median(peer),
         "%.2f" % ratio, "≤ 1.15", "met" if ratio <= 1.15 else "MISSED")


def bench_cli(args, build, service):
    """200 files of 2 MiB through brindlex-cli (a link list, 5 threads) against aria2c -j5 -i list."""
    home = tempfile.mkdtemp(prefix="cli-", dir=args.folder)
    os.makedirs(os.path.join(home, "config"))
    with open(os.path.join(home, "config", "BrindlexConfig.ini"), "w") as f:
        f.write("[Service]\nApiHost=%s\nAnalysisHost=%s\nWebHost=%s\n" % ((service.base,) * 3))
    with sqlite3.connect(os.path.join(service.data, "catalogue.sqlite")) as db:
        db.execute("UPDATE items SET media_size = ? WHERE kind = 2", (2 * MiB,))
    links, addresses, page = [], [], 1
    while len(links) < args.batch_files and page < 100:
        rows = service.get_json("/get_new_video.php?pingtai=0&CrawleNumStr=%d&page=%d" % (args.batch_files, page))
        article = rows.get("mess", {}).get("article", []) if isinstance(rows.get("mess"), dict) else []
        if not article:
            break
        for row in article[:args.batch_files - len(links)]:
            links.append(row["url"])
            addresses.append(service.get_json("/get_jiexi.php?url=" + urllib.parse.quote(row["url"], safe=""))["video"])
        page += 1
    link_list = os.path.join(home, "links.txt")
    with open(link_list, "w") as f:
        f.write("\n".join(links) + "\n")
    address_list = os.path.join(home, "media.txt")
    with open(address_list, "w") as f:
        f.write("\n".join(addresses) + "\n")
    cli = os.path.join(build, "bin", "brindlex-cli")

    def run_cli(out):
        start = time.monotonic()
        done = subprocess.run(["/usr/bin/time", "-f", "RSSKB=%M", cli, "links", link_list, "--account", "13800138000",
                               "--password-stdin", "--download", out, "--threads", "5", "--json"],
                              input="demo1234\n", cwd=home, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                              timeout=3600)
        seconds = time.monotonic() - start
        if done.returncode != 0:
            raise RuntimeError("brindlex-cli failed (%d): %s" % (done.returncode, done.stdout[-2000:]))
        return seconds, int(re.findall(r"RSSKB=(\d+)", done.stderr)[-1])

    def run_aria(out):
        _, seconds, rss = timed(["aria2c", "-j5", "-i", address_list, "-d", out, "--console-log-level=warn",
                                 "--summary-interval=0", "--download-result=hide", "--auto-file-renaming=true"])
        return seconds, rss

    def whole(out):
        sizes = [os.path.getsize(os.path.join(out, n)) for n in os.listdir(out) if n.endswith(".mp4")]
        return len(sizes) == len(links) and all(size == 2 * MiB for size in sizes)

    ours, peer, ours_rss, peer_rss = [], [], [], []
    for rep in range(args.repetitions):
        for who in (["cli", "aria2c"] if rep % 2 == 0 else ["aria2c", "cli"]):
            out = os.path.join(home, "out-%s-%d" % (who, rep))
            os.makedirs(out)
            seconds, rss = (run_cli if who == "cli" else run_aria)(out)
            if not whole(out):
                raise RuntimeError("%s left missing or short files in %s" % (who, out))
            (ours if who == "cli" else peer).append(seconds)
            (ours_rss if who == "cli" else peer_rss).append(rss)
            shutil.rmtree(out, ignore_errors=True)
        log("  cli rep %d: brindlex-cli %.2f s, aria2c %.2f s (load %s)" % (rep + 1, ours[-1], peer[-1], load_average()))
    ratio = median(ours) / median(peer)
    line("%d x 2 MiB, brindlex-cli links vs aria2c -j5 -i" % len(links),
         "%.2f s, RSS %.1f MiB" % (median(ours), max(ours_rss) / 1024),
         "%.2f s, RSS %.1f MiB" % (median(peer), max(peer_rss) / 1024),
         "%.2f" % ratio, "≤ 0.80", "met" if ratio <= 0.8 else "MISSED")


def gui_env():
    env = dict(os.environ)
    env.setdefault("QT_QPA_PLATFORM", "offscreen")
    return env


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--build", default=os.environ.get("BENCH_BUILD_DIR", os.path.join(ROOT, "build-release")))
    parser.add_argument("--repetitions", type=int, default=3)
    parser.add_argument("--big-mib", type=int, default=1024)
    parser.add_argument("--batch-files", type=int, default=200)
    parser.add_argument("--only", default="big,batch,cli,idle,paste,startup",
                        help="comma-separated subset of big,batch,cli,idle,paste,startup")
    parser.add_argument("--old-build", default=os.environ.get("BENCH_OLD_BUILD_DIR", ""),
                        help="a release build of an older commit: big and batch run with it too")
    args = parser.parse_args()
    only = set(args.only.split(","))
    runtime = tempfile.mkdtemp(prefix="brindlex-bench-")
    os.chmod(runtime, 0o700)
    os.environ.setdefault("XDG_RUNTIME_DIR", runtime)
    args.folder = runtime
    build = os.path.abspath(args.build)
    old = os.path.abspath(args.old_build) if args.old_build else ""
    builds = [(build, "")] + ([(old, " (%s)" % os.environ.get("BENCH_OLD_LABEL", "older build"))] if old else [])

    print("Brindlex Video benchmarks, %d repetitions, medians; load average at start %s (%d cores)" % (
        args.repetitions, load_average(), os.cpu_count()))
    print("ratio = median time of ours / median time of the peer (below 1: ours is faster); "
          "RSS = peak resident memory")
    line("benchmark", "ours", "peer", "ratio", "goal", "verdict")
    service = Service(build, runtime)
    nginx = None
    try:
        if "big" in only:
            media = service.media_of_size(args.big_mib * MiB)
            nginx = Nginx(runtime)
            # The same bytes as a plain file, fetched once from the service.
            subprocess.run(["curl", "-s", "-o", os.path.join(nginx.root, "big.mp4"), media], check=True)
            for which, label in builds:
                bench_big_file(args, which, runtime, [("local service", media), ("nginx", nginx.base + "/big.mp4")],
                               label)
            os.remove(os.path.join(nginx.root, "big.mp4"))
        if "batch" in only:
            for which, label in builds:
                bench_batch(args, which, label)
        if "cli" in only:
            bench_cli(args, build, service)
        if "idle" in only:
            bench_idle(args, build)
        if "paste" in only:
            bench_paste(args, build)
        if "startup" in only:
            bench_startup(args, build, service)
    finally:
        if nginx:
            nginx.stop()
        service.stop()
        shutil.rmtree(runtime, ignore_errors=True)
    print("load average at end %s" % load_average())


if __name__ == "__main__":
    main()
