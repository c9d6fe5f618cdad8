#!/usr/bin/env python3
"""Measures what TARN VPN costs while it sits there and how fast its data paths are, next to
references measured in the same run, prints a table and writes it to bench/RESULTS.md.

Run through scripts/bench (which builds the release configuration first)."""
import json
import os
import pathlib
import platform
import subprocess
import sys
import time
import urllib.parse

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from harness import Display, Home, Watched, close_window, median  # noqa: E402
from subscription_server import SubscriptionServer  # noqa: E402

ROOT = pathlib.Path(__file__).resolve().parent.parent
BIN = pathlib.Path(os.environ.get('BENCH_BIN', ROOT / 'build' / 'release' / 'bin'))
RUNS = int(os.environ.get('BENCH_RUNS', '7'))
IDLE_SECONDS = int(os.environ.get('BENCH_IDLE_SECONDS', '60'))
WINDOW_TITLE = 'TARN VPN'
FAULTS_HEADING = '## Faults and load'

# A subscription of pasted share links: stored like any other, and never refreshed, so the
# idle figures see no download.
LINKS = '\n'.join(
    'vless://%08d-2222-3333-4444-555555555555@node%d.example.com:443?security=reality'
    '&pbk=q0Ptp3ZzSEwXVW5GWaGMdJVx9qJ4Xe6LbYmw5eXg2Ds&sid=0a1b2c3d&fp=chrome&type=tcp'
    '&sni=www.example.org#Server %d' % (i, i, i) for i in range(20))


class Row:
    def __init__(self, figure, value, target, reference, met, command):
        self.figure, self.value, self.target = figure, value, target
        self.reference, self.met, self.command = reference, met, command


def seeded_home(display):
    """A home whose preferences hold a stored subscription, written by the command-line
    companion exactly as the app stores one."""
    home = Home(display)
    tarnctl = BIN / 'tarnctl'
    result = subprocess.run([str(tarnctl), 'import', LINKS], env=home.env, capture_output=True, text=True)
    if result.returncode != 0:
        raise RuntimeError('tarnctl import failed: ' + result.stdout + result.stderr)
    return home


def start_up(display):
    """Process start to first frame and peak memory after 5 s idle, the app and the minimal
    window taking turns."""
    app_ms, ref_ms, app_kb, ref_kb = [], [], [], []
    for _ in range(RUNS):
        for command, times, peaks in (([str(BIN / 'tarn_vpn')], app_ms, app_kb),
                                      ([str(BIN / 'bench_minimal_window')], ref_ms, ref_kb)):
            home = seeded_home(display)
            watched = Watched(command, home.env)
            try:
                times.append(watched.wait_first_frame())
                time.sleep(5)
                peaks.append(watched.status('VmHWM'))
            finally:
                watched.stop()
                home.remove()
    time_ratio = median([a / r for a, r in zip(app_ms, ref_ms)])
    extra_mb = median([(a - r) / 1024 for a, r in zip(app_kb, ref_kb)])
    cmd = 'scripts/bench startup'
    return [
        Row('Start-up to first frame', '%.0f ms (×%.2f of the reference, median of %d pairs)' %
            (median(app_ms), time_ratio, RUNS), '≤ 1.25 × reference', 'minimal Qt Quick window: %.0f ms' %
            median(ref_ms), time_ratio <= 1.25, cmd),
        Row('Peak memory after 5 s idle', '%.1f MB (+%.1f MB over the reference)' %
            (median(app_kb) / 1024, extra_mb), '≤ reference + 20 MB', 'minimal Qt Quick window: %.1f MB' %
            (median(ref_kb) / 1024), extra_mb <= 20, cmd),
    ]


def idle_disconnected(display):
    """CPU seconds in IDLE_SECONDS with the window closed to the tray, not connected."""
    home = seeded_home(display)
    watched = Watched([str(BIN / 'tarn_vpn')], home.env)
    try:
        watched.wait_first_frame()
        if close_window(display, WINDOW_TITLE) == 0:
            raise RuntimeError('the window was not found to close')
        time.sleep(5)
        before, fds_before = watched.cpu_seconds(), watched.open_fds()
        time.sleep(IDLE_SECONDS)
        used, fds_after = watched.cpu_seconds() - before, watched.open_fds()
    finally:
        watched.stop()
        home.remove()
    return [Row('Idle CPU, disconnected, window hidden', '%.2f s in %d s (descriptors %d → %d)' %
                (used, IDLE_SECONDS, fds_before, fds_after), '≈ 0 (only the hourly refresh timer)', '—',
                used <= 0.05 * IDLE_SECONDS / 60, 'scripts/bench idle')]


def deep_link(server, path):
    return 'dovedur:?url=' + urllib.parse.quote(server.url(path), safe='')


def handoff(display):
    """From starting a second instance with a deep link to the first one asking the
    subscription server for it (the import's first step)."""
    server = SubscriptionServer(LINKS)
    home = seeded_home(display)
    first = Watched([str(BIN / 'tarn_vpn')], home.env)
    latencies = []
    try:
        first.wait_first_frame()
        time.sleep(2)
        for i in range(RUNS):
            path = '/handoff/%d' % i
            started = time.monotonic()
            second = subprocess.run([str(BIN / 'tarn_vpn'), deep_link(server, path)], env=home.env,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30)
            arrived = server.wait_for(path, 15)
            if arrived is None:
                raise RuntimeError('the first instance never asked for %s (second exit %d)' %
                                   (path, second.returncode))
            latencies.append((arrived - started) * 1000)
            time.sleep(1)
    finally:
        first.stop()
        server.close()
        home.remove()
    value = median(latencies)
    return [Row('Hand-off latency', '%.0f ms (median of %d; worst %.0f ms)' % (value, RUNS, max(latencies)),
                'median < 150 ms', '—', value < 150, 'scripts/bench handoff')]


def google_benchmark(executable, cmd):
    """Medians of a Google Benchmark executable's repetitions, in milliseconds per run."""
    path = BIN / executable
    if not path.exists():
        return {}
    out = subprocess.run([str(path), '--benchmark_format=json', '--benchmark_repetitions=%d' % RUNS,
                          '--benchmark_report_aggregates_only=true'], capture_output=True, text=True, check=True)
    medians = {}
    for entry in json.loads(out.stdout)['benchmarks']:
        if entry.get('aggregate_name') == 'median':
            scale = {'ns': 1e-6, 'us': 1e-3, 'ms': 1, 's': 1e3}[entry['time_unit']]
            medians[entry['run_name']] = entry['real_time'] * scale
    return medians


def data_paths(display):
    rows = []
    build = google_benchmark('config_builder_bench', 'build/release/bin/config_builder_bench')
    for name in ('BuildConfig', 'BuildAndRewrite'):
        sizes = [(n, build.get('%s/%d' % (name, n))) for n in (1000, 10000, 100000)]
        if any(ms is None for _, ms in sizes):
            continue
        per_link = ['%.2f' % (ms * 1000 / n) for n, ms in sizes]
        growth = sizes[2][1] / sizes[0][1]
        linear = 50 <= growth <= 200
        rows.append(Row('Configuration %s, 1k / 10k / 100k links' % ('build' if name == 'BuildConfig'
                                                                       else 'build + rewrites'),
                        '%.2f / %.2f / %.1f ms (%s µs per link; 100k/1k = ×%.0f)' %
                        (sizes[0][1], sizes[1][1], sizes[2][1], ' / '.join(per_link), growth),
                        '10k under 20 ms; linear', '—', sizes[1][1] < 20 and linear,
                        'build/release/bin/config_builder_bench'))
    subs = google_benchmark('subscription_bench', 'build/release/bin/subscription_bench')
    for run_name, ms in sorted(subs.items()):
        rows.append(Row('Subscription ' + run_name, '%.3f ms' % ms, 'linear', '—', None,
                        'build/release/bin/subscription_bench'))
    return rows


SECTIONS = {'startup': start_up, 'idle': idle_disconnected, 'handoff': handoff, 'data': data_paths}


def machine():
    cpu = next((line.split(':', 1)[1].strip() for line in open('/proc/cpuinfo') if line.startswith('model name')),
               platform.processor())
    mem = int(next(line.split()[1] for line in open('/proc/meminfo') if line.startswith('MemTotal'))) / 1024 / 1024
    qt = subprocess.run(['dpkg-query', '-W', '-f=${Version}', 'qt6-base-dev'], capture_output=True, text=True).stdout
    return ('%s, %d logical processors, %.0f GB memory; %s; Qt %s; load average at start %.1f' %
            (cpu, os.cpu_count(), mem, platform.platform(), qt or '?', os.getloadavg()[0]))


def table(rows):
    lines = ['| Figure | Measured | Target | Reference | Met | Reproduce |', '|---|---|---|---|---|---|']
    for r in rows:
        met = '—' if r.met is None else ('yes' if r.met else '**no**')
        lines.append('| %s | %s | %s | %s | %s | `%s` |' % (r.figure, r.value, r.target, r.reference, met, r.command))
    return '\n'.join(lines)


def main():
    chosen = sys.argv[1:] or list(SECTIONS)
    rows = []
    with Display() as display:
        for name in chosen:
            print('bench: %s …' % name, file=sys.stderr, flush=True)
            rows += SECTIONS[name](display)
    text = table(rows)
    print(text)
    if not sys.argv[1:]:
        results = ROOT / 'bench' / 'RESULTS.md'
        # The fault and soak figures below this heading come from their own scripts: keep them.
        kept = results.read_text() if results.exists() else ''
        kept = kept[kept.find(FAULTS_HEADING):] if FAULTS_HEADING in kept else ''
        results.write_text(
            '# Benchmark results\n\nMachine: %s.\nMeasured %s with `scripts/bench` (release build, Xvfb, '
            'medians of %d runs unless noted; ratios taken pair by pair in the same run).\n\n%s\n' %
            (machine(), time.strftime('%Y-%m-%d %H:%M UTC', time.gmtime()), RUNS, text)
            + ('\n' + kept if kept else ''))


main()
