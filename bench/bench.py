#!/usr/bin/env python3
"""Measures what TARN VPN costs while it sits there and how fast its data paths are, next to
references measured in the same run, prints a table and writes it to bench/RESULTS.md.

Run through scripts/bench (which builds the release configuration first)."""
import json
import os
import pathlib
import platform
import socket
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.parse

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from harness import Display, Home, Watched, click, close_window, median, quartiles  # noqa: E402
from subscription_server import SubscriptionServer  # noqa: E402

ROOT = pathlib.Path(__file__).resolve().parent.parent
BIN = pathlib.Path(os.environ.get('BENCH_BIN', ROOT / 'build' / 'release' / 'bin'))
RUNS = int(os.environ.get('BENCH_RUNS', '7'))
# A start-up ratio is judged against a line 5 % above its reference, on a shared machine whose
# other work moves single starts by more than that: the start-up sections take more pairs, and
# report the middle half of the pair ratios beside their median.
STARTUP_PAIRS = int(os.environ.get('BENCH_STARTUP_PAIRS', '11'))
IDLE_SECONDS = int(os.environ.get('BENCH_IDLE_SECONDS', '60'))
WINDOW_TITLE = 'TARN VPN'

# A subscription of pasted share links: stored like any other, and never refreshed, so the
# idle figures see no download.
LINKS = '\n'.join(
    'vless://%08d-2222-3333-4444-555555555555@node%d.example.com:443?security=reality'
    '&pbk=q0Ptp3ZzSEwXVW5GWaGMdJVx9qJ4Xe6LbYmw5eXg2Ds&sid=0a1b2c3d&fp=chrome&type=tcp'
    '&sni=www.example.org#Server %d' % (i, i, i) for i in range(20))


class Row:
    def __init__(self, figure, value, target, reference, met, command, within_noise=False):
        self.figure, self.value, self.target = figure, value, target
        self.reference, self.met, self.command = reference, met, command
        # The target lies inside the figure's spread: another run may well land on its other side.
        self.within_noise = within_noise


def seeded_home(display):
    """A home whose preferences hold a stored subscription, written by the command-line
    companion exactly as the app stores one."""
    home = Home(display)
    tarnctl = BIN / 'tarnctl'
    result = subprocess.run([str(tarnctl), 'import', LINKS], env=home.env, capture_output=True, text=True)
    if result.returncode != 0:
        raise RuntimeError('tarnctl import failed: ' + result.stdout + result.stderr)
    return home


# The references the app is measured against, with its targets against each: the smallest Qt
# Quick window (one line of text), and a window drawing the home screen's vocabulary (the five
# font weights, rounded rectangles with borders, logo- and icon-sized images, one gradient
# image) with none of the program's code.
REFERENCES = (
    ('minimal', 'bench_minimal_window', 'minimal Qt Quick window', 1.25, 20),
    ('vocabulary', 'bench_vocabulary_window', 'vocabulary window', 1.15, 12),
)
APP = 'tarn_vpn'


def start_up(display):
    """Process start to first frame and peak memory after 5 s idle, the app and the references
    taking turns, each start in a fresh home: the graphics driver compiles its shaders anew, as
    on the first start after installing. Then the same with the driver's shader cache kept
    between starts, as on every later start. Each time is split into the part before the render
    thread takes the first frame up (process, libraries, the program's start-up, QML) and the
    frame's own drawing (the scene graph's sync, render and swap)."""
    programs = [APP] + [r[1] for r in REFERENCES]
    splits = {p: [] for p in programs}
    peaks = {p: [] for p in programs}
    for _ in range(STARTUP_PAIRS):
        for program in programs:
            home = seeded_home(display)
            watched = Watched([str(BIN / program)], home.env)
            try:
                splits[program].append(watched.first_frame_split())
                time.sleep(5)
                peaks[program].append(watched.status('VmHWM'))
            finally:
                watched.stop()
                home.remove()
    warm = later_starts(display, programs)
    cmd = 'scripts/bench startup'
    rows = []
    for figure, samples in (('first start (shader cache empty)', splits), ('later starts (shader cache kept)', warm)):
        totals = {p: [sum(s) for s in samples[p]] for p in programs}
        for _, program, name, ratio_target, _ in REFERENCES:
            ratios = [a / r for a, r in zip(totals[APP], totals[program])]
            ratio, (low, high) = median(ratios), quartiles(ratios)
            rows.append(Row('Start-up to first frame, %s, against the %s' % (figure, name),
                            '%.0f ms (×%.2f of the reference, median of %d pairs, middle half ×%.2f–×%.2f; '
                            'before the frame %.0f ms, drawing it %.0f ms)' %
                            (median(totals[APP]), ratio, len(ratios), low, high,
                             median([s[0] for s in samples[APP]]), median([s[1] for s in samples[APP]])),
                            '≤ %.2f × reference' % ratio_target,
                            '%s: %.0f ms (before the frame %.0f ms, drawing it %.0f ms)' %
                            (name, median(totals[program]), median([s[0] for s in samples[program]]),
                             median([s[1] for s in samples[program]])),
                            ratio <= ratio_target, cmd, within_noise=low <= ratio_target <= high))
    for _, program, name, _, extra_target in REFERENCES:
        extra_mb = median([(a - r) / 1024 for a, r in zip(peaks[APP], peaks[program])])
        rows.append(Row('Peak memory after 5 s idle, against the %s' % name,
                        '%.1f MB (+%.1f MB over the reference)' % (median(peaks[APP]) / 1024, extra_mb),
                        '≤ reference + %d MB' % extra_target, '%s: %.1f MB' % (name, median(peaks[program]) / 1024),
                        extra_mb <= extra_target, cmd))
    return rows


def later_starts(display, programs):
    """Start-up times with each program's cache folder (where Mesa keeps compiled shaders) kept
    from one start to the next; a first start fills it and is not counted."""
    return warm_start_times(display, [(program, [str(BIN / program)], {}) for program in programs])


def warm_start_times(display, variants):
    """First-frame times of each (name, command, extra environment) variant, taking turns, each
    with its own cache folder kept from one start to the next, as (before the frame, drawing it)
    pairs; the first start fills the cache and is not counted."""
    times = {name: [] for name, _, _ in variants}
    caches = {}
    try:
        for run in range(STARTUP_PAIRS + 1):
            for name, command, env in variants:
                cache = caches.setdefault(name, tempfile.mkdtemp(prefix='tarn-bench-cache-'))
                home = seeded_home(display)
                watched = Watched(command, dict(home.env, XDG_CACHE_HOME=cache, **env))
                try:
                    split = watched.first_frame_split()
                    if run > 0:
                        times[name].append(split)
                finally:
                    watched.stop()
                    home.remove()
    finally:
        for cache in caches.values():
            shutil.rmtree(cache, ignore_errors=True)
    return times


def resident_by_mapping(pid):
    """Resident KiB per mapped file (by name) of a process, anonymous memory under '(anonymous)'
    and the main heap under '[heap]'."""
    totals = {}
    name = None
    for line in pathlib.Path('/proc/%d/smaps' % pid).read_text().splitlines():
        fields = line.split()
        if fields and '-' in fields[0] and len(fields) >= 5 and not fields[0].endswith(':'):
            path = fields[5] if len(fields) > 5 else ''
            name = pathlib.Path(path).name if path.startswith('/') else (path or '(anonymous)')
        elif fields and fields[0] == 'Rss:' and name is not None:
            totals[name] = totals.get(name, 0) + int(fields[1])
    return totals


def memory_share(display):
    """Where the app's extra resident memory lies after 5 s idle, item by item, against the
    vocabulary window: each library it maps beyond the reference (or maps more of), the main
    heap and the anonymous memory (the drawing thread's heap, textures, glyph caches). Medians
    of RUNS starts of each."""
    runs = {APP: [], 'bench_vocabulary_window': []}
    for _ in range(RUNS):
        for program in runs:
            home = seeded_home(display)
            watched = Watched([str(BIN / program)], home.env)
            try:
                watched.wait_first_frame()
                time.sleep(5)
                runs[program].append(resident_by_mapping(watched.process.pid))
            finally:
                watched.stop()
                home.remove()
    names = set().union(*runs[APP], *runs['bench_vocabulary_window'])
    share = {}
    for name in names:
        app = median([r.get(name, 0) for r in runs[APP]])
        ref = median([r.get(name, 0) for r in runs['bench_vocabulary_window']])
        share[name] = (app - ref) / 1024
    items = sorted(((mb, name) for name, mb in share.items() if abs(mb) >= 0.3), reverse=True)
    total = sum(share.values())
    detail = '; '.join('%s %+.1f' % (name, mb) for mb, name in items)
    return [Row('Resident memory after 5 s idle, the app\'s own share item by item (MB, app − vocabulary window)',
                'total %+.1f MB: %s' % (total, detail), 'report', 'vocabulary window', None,
                'scripts/bench memory-share')]


# Libraries the app loads beyond the vocabulary window, each preloaded into the vocabulary
# window on its own: what loading and initialising it costs a start, without the app's code.
EXTRA_LIBRARIES = (
    ('Qt Widgets (the tray)', 'libQt6Widgets.so.6'),
    ('the Quick Controls templates', 'libQt6QuickTemplates2.so.6'),
    ('Qt Network', 'libQt6Network.so.6'),
    ('Qt Svg', 'libQt6Svg.so.6'),
    ('the app library (its code, fonts and compiled QML)', str(BIN / 'libtarnapp.so')),
)


def startup_share(display):
    """Later starts (shader cache kept) of the app, the vocabulary window, and the vocabulary
    window with each library the app needs beyond it preloaded, taking turns: how much of the
    app's start-up gap each library's loading explains."""
    variants = [('app', [str(BIN / APP)], {}), ('vocabulary window', [str(BIN / 'bench_vocabulary_window')], {})]
    variants += [('vocabulary window + ' + name, [str(BIN / 'bench_vocabulary_window')], {'LD_PRELOAD': libs})
                 for name, libs in EXTRA_LIBRARIES]
    times = {name: [sum(split) for split in splits] for name, splits in warm_start_times(display, variants).items()}
    base = times['vocabulary window']

    def difference(name):
        differences = [v - b for v, b in zip(times[name], base)]
        low, high = quartiles(differences)
        return '%s %+.0f ms (middle half %+.0f to %+.0f)' % (name, median(differences), low, high)

    parts = '; '.join(difference(name) for name, _, _ in variants if name != 'vocabulary window')
    return [Row('Start-up to first frame, later starts, item by item (medians of the differences to the '
                'vocabulary window, %.0f ms, over %d pairs)' % (median(base), len(base)), parts, 'report', 'vocabulary window', None,
                'scripts/bench startup-share')]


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


def key_values(executable, *args):
    """Runs one of the engine benches and reads its "key=value" lines."""
    out = subprocess.run([str(BIN / executable)] + [str(a) for a in args], capture_output=True, text=True,
                         timeout=600)
    if out.returncode != 0:
        raise RuntimeError('%s failed: %s' % (executable, out.stderr))
    return dict(line.split('=', 1) for line in out.stdout.splitlines() if '=' in line)


def idle_connected(display):
    """CPU seconds in IDLE_SECONDS of the real engine connected to an idle fake core, with its
    statistics poll and liveness probe, measured in a process of its own (no window)."""
    figures = key_values('idle_connection_cpu', IDLE_SECONDS)
    used = float(figures['cpu_seconds'])
    return [Row('Idle CPU, connected to the idle fake core (engine, poll and probe in a process of their own)',
                '%.2f s in %s s (%s healthy probes logged, %s probe requests)' % (used, figures['wall_seconds'],
                                                                figures['health_ok_lines'], figures['probe_requests']),
                '≤ 0.3 s in 60 s', '—', used <= 0.3 * IDLE_SECONDS / 60, 'build/release/bin/idle_connection_cpu')]


def connect_overhead(display):
    """Connect to CONNECTED with the fake core, minus the real time spent in the engine's
    deliberate waits (400 ms settle, 4 s readiness)."""
    figures = key_values('connect_overhead', RUNS)
    overhead = float(figures['overhead_ms'])
    nominal = float(figures['total_ms']) - 4400
    return [Row('Connect overhead (20-link subscription)',
                '%.0f ms (median of %s; worst %s ms; total %s ms, of which waits %s ms; total − 4400 ms nominal: '
                '%.0f ms)' % (overhead, figures['runs'], figures['worst_overhead_ms'], figures['total_ms'],
                              figures['waits_ms'], nominal),
                '< 100 ms', '—', overhead < 100, 'build/release/bin/connect_overhead %d' % RUNS)]


# Where the power button's centre lies on the screen: the window's place (set by the app) plus
# the button's place in the window.
POWER_BUTTON = (40 + 230, 20 + 200)
CONNECTING_SECONDS = 4


def children_named(pid, name):
    found = []
    for stat in pathlib.Path('/proc').glob('[0-9]*/stat'):
        try:
            fields = stat.read_text().rsplit(')', 1)
        except OSError:
            continue
        if int(fields[1].split()[1]) == pid and fields[0].endswith('(' + name):
            found.append(int(stat.parent.name))
    return found


def connecting_visible(display):
    """CPU of the app while it connects with its window in view (the power button's pulse):
    the app runs from a copy of the release folder whose core is the fake one, with the fake
    Windows tools first on PATH, and the power button is clicked. The engine stays connecting
    for its 4 s readiness wait; the rate over those seconds is given per 60 s."""
    layout = pathlib.Path(tempfile.mkdtemp(prefix='tarn-bench-bin-'))
    for name in ('tarn_vpn', 'libtarnapp.so'):
        shutil.copy2(BIN / name, layout / name)
    (layout / 'tarn-core').symlink_to(BIN.parent / 'fakes' / 'core' / 'tarn-core')
    home = seeded_home(display)
    home.env.update(PATH=str(BIN.parent / 'fakes' / 'tools') + ':' + home.env['PATH'],
                    TARN_FAKE_REGISTRY=str(home.path / 'registry.json'), TARN_FAKE_TASKKILL_SCOPE=str(layout))
    app = Watched([str(layout / 'tarn_vpn')], home.env)
    try:
        app.wait_first_frame()
        time.sleep(3)
        shown_before = app.cpu_seconds()
        time.sleep(CONNECTING_SECONDS)
        shown = app.cpu_seconds() - shown_before
        click(display, *POWER_BUTTON)
        time.sleep(0.3)
        before, frames_before = app.cpu_seconds(), app.frames
        time.sleep(CONNECTING_SECONDS - 0.5)
        used, frames = app.cpu_seconds() - before, app.frames - frames_before
        if not children_named(app.process.pid, 'tarn-core'):
            raise RuntimeError('the click on the power button started no core')
    finally:
        app.stop()
        home.remove()
        shutil.rmtree(layout, ignore_errors=True)
    per_minute = used / (CONNECTING_SECONDS - 0.5) * 60
    # Frames and the CPU of each apart: fewer frames drawn (a busy machine) and cheaper frames
    # both lower the figure.
    return [Row('CPU while connecting, window visible (the pulse)',
                '%.1f s per 60 s (%.2f s in %.1f s of connecting, %d frames drawn, %.0f ms of CPU each; the same '
                'window shown and still: %.2f s per 60 s)' %
                (per_minute, used, CONNECTING_SECONDS - 0.5, frames, used * 1000 / max(frames, 1),
                 shown / CONNECTING_SECONDS * 60),
                'report; keep modest', '—', None, 'scripts/bench connecting')]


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


# One share link whose name runs to 33 MB: the download stays just under the 32 MiB body cap.
HUGE_NAME_LINK = (b'vless://00000001-2222-3333-4444-555555555555@node1.example.com:443?security=tls#'
                  + b'n' * 33_000_000)


def stored_bytes(home):
    """The size of the preferences the app keeps in a home."""
    return sum(f.stat().st_size for f in home.path.rglob('*.ini') if f.is_file())


def huge_name(display):
    """Start-up to first frame and peak memory with a stored subscription whose one link came
    with a 33 MB name (the name is cut where it is stored), against the usual 20-link one,
    the two taking turns, each in a fresh home."""
    server = SubscriptionServer(LINKS)
    server.bodies['/huge'] = HUGE_NAME_LINK
    kinds = ('usual', 'huge')
    totals, peaks, stored = ({k: [] for k in kinds} for _ in range(3))
    try:
        for _ in range(RUNS):
            for kind in kinds:
                if kind == 'usual':
                    home = seeded_home(display)
                else:
                    home = Home(display)
                    server.behaviour = 'good'
                    result = subprocess.run([str(BIN / 'tarnctl'), 'import', server.url('/huge')], env=home.env,
                                            capture_output=True, text=True, timeout=120)
                    if result.returncode != 0:
                        raise RuntimeError('tarnctl import failed: ' + result.stdout + result.stderr)
                    # The start's quiet refresh would download the 33 MB again: the figure is
                    # what the stored subscription costs, so the service is away.
                    server.behaviour = '503'
                stored[kind].append(stored_bytes(home))
                watched = Watched([str(BIN / APP)], home.env)
                try:
                    totals[kind].append(sum(watched.first_frame_split()))
                    time.sleep(2)
                    peaks[kind].append(watched.status('VmHWM'))
                finally:
                    watched.stop()
                    home.remove()
    finally:
        server.close()
    time_ratio = median([h / u for h, u in zip(totals['huge'], totals['usual'])])
    extra_mb = median([(h - u) / 1024 for h, u in zip(peaks['huge'], peaks['usual'])])
    return [Row('Start with a stored subscription whose one link came with a 33 MB name',
                '%.0f ms to the first frame (×%.2f of the usual), peak %.1f MB (%+.1f MB), preferences %d bytes'
                % (median(totals['huge']), time_ratio, median(peaks['huge']) / 1024, extra_mb,
                   median(stored['huge'])),
                '≤ 1.10 × the usual start, ≤ usual + 5 MB',
                'the usual 20-link subscription: %.0f ms, %.1f MB, preferences %d bytes'
                % (median(totals['usual']), median(peaks['usual']) / 1024, median(stored['usual'])),
                time_ratio <= 1.10 and extra_mb <= 5, 'scripts/bench huge-name')]


def google_benchmark(executable, env=None):
    """Medians of a Google Benchmark executable's repetitions, in milliseconds per run."""
    path = BIN / executable
    if not path.exists():
        return {}
    out = subprocess.run([str(path), '--benchmark_format=json', '--benchmark_repetitions=%d' % RUNS,
                          '--benchmark_report_aggregates_only=true'], capture_output=True, text=True, check=True,
                         env=dict(os.environ, **(env or {})))
    medians = {}
    for entry in json.loads(out.stdout)['benchmarks']:
        if entry.get('aggregate_name') == 'median':
            scale = {'ns': 1e-6, 'us': 1e-3, 'ms': 1, 's': 1e3}[entry['time_unit']]
            medians[entry['run_name']] = entry['real_time'] * scale
    return medians


# Transparent huge pages for malloc's large blocks: this virtual machine pays tens of
# microseconds for the first touch of every 4 KiB page, which swamps the builder's own cost
# for 100,000 links (a 35 MB text that malloc hands back to the system after every run).
HUGE_PAGES = {'GLIBC_TUNABLES': 'glibc.malloc.hugetlb=1'}


def data_paths(display):
    rows = []
    build = google_benchmark('config_builder_bench')
    build_huge = google_benchmark('config_builder_bench', HUGE_PAGES)
    for name, figure, target, limit in (
            ('BuildConfig', 'build', '10k under 20 ms; linear', 20),
            ('BuildAndWrite', 'build + rewrites + write (a connect\'s whole path)', '10k ≤ 30 ms; linear', 30)):
        sizes = [build.get('%s/%d' % (name, n)) for n in (1000, 10000, 100000)]
        huge = [build_huge.get('%s/%d' % (name, n)) for n in (1000, 10000, 100000)]
        if None in sizes or None in huge:
            continue
        per_link = ' / '.join('%.2f' % (ms * 1000 / n) for n, ms in zip((1000, 10000, 100000), sizes))
        growth, huge_growth = sizes[2] / sizes[0], huge[2] / huge[0]
        linear = 50 <= huge_growth <= 200
        rows.append(Row('Configuration %s, 1k / 10k / 100k links' % figure,
                        '%.2f / %.2f / %.1f ms (%s µs per link; 100k/1k = ×%.0f); with huge pages for malloc: '
                        '%.2f / %.2f / %.1f ms (100k/1k = ×%.0f)' %
                        (sizes[0], sizes[1], sizes[2], per_link, growth, huge[0], huge[1], huge[2], huge_growth),
                        target, '—', sizes[1] <= limit and linear, 'build/release/bin/config_builder_bench'))
    if 'RewriteFinishedText/10000' in build:
        rows.append(Row('Rewrites of a finished text (only the previous connect\'s file), 10k links',
                        '%.1f ms' % build['RewriteFinishedText/10000'], '—', '—', None,
                        'build/release/bin/config_builder_bench'))
    subs = google_benchmark('subscription_bench')
    for run_name, ms in sorted(subs.items()):
        # The import and the start-up's load each run on the main thread without a pause.
        blocking = run_name in ('BM_ImportIntoTheFile', 'BM_LoadFromTheFile')
        rows.append(Row('Subscription %s (5,000 links, the most one subscription keeps)' % run_name.replace('BM_', ''),
                        '%.1f ms' % ms, '< 100 ms' if blocking else '—', '—', (ms < 100) if blocking else None,
                        'build/release/bin/subscription_bench'))
    return rows


SECTIONS = {'startup': start_up, 'idle': idle_disconnected, 'idle-connected': idle_connected, 'handoff': handoff,
            'connecting': connecting_visible, 'connect': connect_overhead, 'data': data_paths,
            'memory-share': memory_share, 'startup-share': startup_share, 'huge-name': huge_name}


def machine():
    cpu = next((line.split(':', 1)[1].strip() for line in open('/proc/cpuinfo') if line.startswith('model name')),
               platform.processor())
    mem = int(next(line.split()[1] for line in open('/proc/meminfo') if line.startswith('MemTotal'))) / 1024 / 1024
    qt = subprocess.run(['dpkg-query', '-W', '-f=${Version}', 'qt6-base-dev'], capture_output=True, text=True).stdout
    return ('%s, %d logical processors, %.0f GB memory; %s; Qt %s' %
            (cpu, os.cpu_count(), mem, platform.platform(), qt or '?'))


NOTES = '''Notes:
- Everything runs under Xvfb with Mesa's llvmpipe, so every redraw is software rendering on
  the CPU; on a machine with a GPU the drawing figures (start-up, the pulse) cost far less.
- Start-up under a software renderer is mostly the driver's work: before the first frame
  Mesa's llvmpipe is loaded and relocated (about 70 ms of the main thread inside
  `glXChooseFBConfig`, in the app and the references alike) and compiles, on the processor, a
  pipeline for every kind of thing drawn (plain and rounded rectangles, images, text; the
  minimal reference draws only text). That is why the vocabulary window itself takes about
  ×1.2 of the minimal one and +16 MB: against the minimal window the app's targets measure the
  vocabulary of any real screen, not the program.
- The app's own share, item by item, against the vocabulary window (found by hand on the
  release build: starts taking turns with the reference, medians of 15–21 pairs; phases timed
  with `perf probe` uprobes on Qt's entry points; `QSG_RENDER_TIMING=1` for the frame):
  - Mipmapped logos (cut): the header logo and the onboarding mark were mipmapped textures,
    and llvmpipe builds mipmaps with a blit whose code its shader cache does not keep, so every
    start compiled it again: the app's first frame took 150 ms to draw with the cache kept
    against the reference's 28 ms. Both images are now decoded at the size they are shown at
    and drawn unscaled: 30–36 ms (first start: 521 → 418 ms).
  - An opaque fill under the background glow (cut): the glow covers the window whole and the
    window is cleared to the same colour, but the fill was the screen's only opaque node, and
    with it came an opaque pass with depth writes, a pipeline llvmpipe compiled on every first
    start: drawing the first frame took 527 → 481 ms on first starts (the reference: 482 ms),
    first starts ×1.148 → ×1.070 of the reference (11 pairs).
  - The Basic style (cut): the app drew every control itself, so the screen now builds on the
    bare templates; the style's plugin, its helper library and its QML no longer load: later
    starts ×1.224 → ×1.169 of the reference, the time before the frame +42 → +33 ms over it,
    first starts ×1.202 → ×1.158, peak memory −1.3 MB.
  - The tray's widget side (left as it is): a throw-away build without any tray (no menu, no
    icon, no set-up) started no faster (×1.224 against ×1.188 with the tray, 21 pairs: noise)
    and peaked 0.4 MB lower, so setting the tray up after the first frame would buy nothing;
    Qt Widgets stays mapped either way, the application object being a QApplication.
  - Fonts (left as they are): registering the five weights takes 8 ms (fontconfig's own
    set-up included) against 12 ms for the reference's five; each weight in use gets its own
    distance-field glyph cache, prepared in 0–3 ms within the first frame. The home screen uses
    all five, so fewer would change how it looks.
  - QML: `qt_add_qml_module` already compiles every QML file at build time (`qmlcachegen`
    writes `app/.rcc/qmlcache/tarnapp_ui/qml/*_qml.cpp`, linked into libtarnapp and registered
    by `tarnapp_qmlcache_loader.cpp`; a start writes no `qmlcache` folder into the cache
    directory); byte code only, as Qt 6.4's compiled bindings hang. Loading the screen
    (`QQmlApplicationEngine::load`, window still hidden) takes about 165 ms against the
    reference's 145 ms (window shown), most of both the driver loading above; the rest of the
    program's share, 20–35 ms before the frame and about 10 ms in it, is the screen's own
    documents, layouts and items.
  - The sheets' documents (cut): a type written into the screen is loaded and compiled with it,
    before the first frame, whether it is built or not, and the screen named its two sheets
    (the server picker and the menu, with the sheet frame and its entries) as types. They are
    now named by their files and loaded in the background once the first frame is drawn.
    Loading the screen in-process over fakes (main body, no driver; medians of 40 loads, three
    runs, load average 2–4) took 26.6–29.9 → 24.5–26.1 ms; the first opening of the server
    sheet once the screen is up takes 12–17 ms either way (without the background load, 1.5 ms
    more). Pairs against the vocabulary window (15, load average 4.3): later starts ×1.23 →
    ×1.12, first starts ×1.07 → ×1.03, more than the 3 ms explain: the rest is noise.
  - The bodies by their files (not adopted): loading only the body shown cut the onboarding
    screen's load 21 → 18 ms, but the main body's grew 27 → 29 ms (its types then come in a
    second round of type loading of their own), and the main body is what almost every start
    shows.
  - Where the screen's own cost lies (`perf record -g` at 4 kHz, 8 later starts of each, up to
    the first frame): the app's main thread runs about a third longer than the reference's,
    spread thin: the dynamic linker binding the extra libraries (a quarter of the difference),
    page faults (a sixth), the QML engine and Qt Core (a third), fonts and text shaping (a
    tenth). The QML loader thread, which the main thread waits for while the screen loads,
    works three times as long as the reference's: the screen's documents with their imports
    and the templates' and layouts' plugins. Without the home screen (an empty window in its
    place, a throw-away build) the load took 39 ms less processor time (125 → 86 ms, the
    driver's set-up included), of which the sheets' and the other bodies' documents were
    2–7 ms, the toast and the scroll bar about 3 ms more (left as they are: the toast fades in
    on its first showing and is read out as an alert, the scroll bar shows while the content
    moves, and neither costs more than the noise of a start).
  - The steps before the screen (the single-instance check, the tray, `cleanupStale`, whose
    Windows tools fail at once here) and the first subscription read (`SubStore::load`,
    0.4 ms): the app reaches its QML engine 52–61 ms after exec, the reference 49–62 ms.
- Where the start-up and memory targets stand (the 14:40 run, machine quiet, 11 pairs): against
  the vocabulary window first starts ×1.11 (middle half ×1.06–×1.13: met) and later starts
  ×1.21 (middle half ×1.17–×1.25: not met; +41 ms, of it +35 ms before the frame and +5 ms
  drawing it). Earlier runs of the same code: 11 pairs at 13:55 UTC (load average 2.4 → 0.5)
  ×1.17 and ×1.12; 15 pairs at 13:35 UTC (load average 4.3) ×1.12 and ×1.03.
  What is left of a later start is the screen itself. The libraries the app needs beyond the
  reference, preloaded into it one at a time, cost it about +4 ms together (the startup-share
  row: Qt Widgets +2, the templates 0, Qt Network −3, Qt Svg 0, the app library with its fonts
  and compiled QML +5) against the app's +38 ms in the same run; the app reaches its QML engine
  when the reference does, and a throw-away build with an empty window in place of the home
  screen spent 39 ms less processor time in `QQmlApplicationEngine::load`. That is the home
  screen's own documents, layouts and items (header, status, power button, server and balance
  cards, the toggle card), all in its first frame; what it does not show there (the sheets) no
  longer loads with it, and none of the candidates above that would cut further kept the screen
  as it is. Against the minimal window the vocabulary window alone takes ×1.90 (first starts),
  ×1.31 (later starts) and +16.1 MB, more than the targets allow any screen with this
  vocabulary; the app's own share on top of it is the part above.
- Qt Quick's software back-end (`QT_QUICK_BACKEND=software`, not adopted): later starts
  ×0.50 of the OpenGL ones and 84 MB less peak memory (llvmpipe and LLVM are never loaded),
  but it draws text with the painter instead of distance fields, so the screens differ far
  beyond gradient rounding (up to 196 of 255 in 15,000–45,000 pixels a screen, some lines a
  pixel lower). On Windows the app pins Direct3D 11; a machine without a GPU gets Microsoft's
  WARP software rasterizer there, never a software OpenGL, and hardware rendering is never
  turned off.
- Memory: after 5 s idle the app's own share over the vocabulary window
  (`scripts/bench memory-share`, by mapping) is Qt Widgets for the tray (about 3 MB of
  relocated library pages), the Quick Controls templates (about 2 MB), the app library's code
  (about 3 MB; its fonts count there instead of in the reference's executable), Qt Network and
  Qt Svg (under 1 MB); the rest is drawing-thread heap within a megabyte of the reference's.
  The vocabulary window alone is about +16 MB over the minimal one (five weights' glyph
  caches, the images, the driver's compiled pipelines): of the +20 MB allowed over the minimal
  window that leaves the program about 4 MB, against its own share of about 7 MB, 5 of them
  the libraries the design requires (Qt Widgets for the tray, the Quick Controls templates).
- On Windows the first frame also waits for the start-up steps that run real tools there
  (`killOtherInstances` and `cleanupStale` each start PowerShell, which takes hundreds of
  milliseconds); here those tools are missing and fail at once, so these figures do not show
  it.
- Idle CPU while connected is the real engine with its one-second statistics poll and its
  five-second liveness probe against the fake core, in a process of its own
  (`idle_connection_cpu`), not the whole app: the app connects only through its window, and the
  app's own disconnected idle figure above is the rest of its cost. Neither idle row shows the
  window, so neither reads the core's latency: the reader runs only while the shown window has
  the server card or the picker, and then at most one turn per 10 s.
- The pulse is measured in the real app: it runs from a copy of the release folder whose core
  is the fake one, the power button is clicked through XTest, and the CPU of the 3.5 s the
  engine spends connecting is scaled to 60 s. Nothing else moves while connecting: the power
  button's glow steps 12.5 times a second (its 80 ms timer) and every step redraws the whole
  460 × 860 window, so the figure is frames × the CPU of one. Almost all of it is llvmpipe's
  eight rasterising threads (perf: 79 % in their compiled fragment code; the app's own
  threads 0.1 s of the 3.5 s), blending textured quads. Leaving one thing out at a time, a
  frame cost about 35 ms, of which the background glow's window-sized texture 11.5 ms, the
  button's two glows 12 ms, the cards' sheen 5 ms and everything else 7 ms. Cut: decorations
  are shown cut to the pixels they paint (two-fifths of each glow's square was clear), and the
  background glow fades into clear instead of the page colour it lies on, so the quarter of
  the window below its ellipse is not drawn (the pictures differ by at most 3 levels, as two
  runs of the same build do): 31.3 → 27.1 ms a frame (medians of four 8 s runs of the
  connecting screen in turn), and 26.7 → 23.3 s per 60 s here (medians of five runs in turn,
  load average 1–3; single runs spread ±4 s). The figure also moves with llvmpipe's thread
  count (the same frames: 16 s per 60 s on one thread, 17 s on two, 24–26 s on eight) and
  with other work on the machine: one run at 03:26 gave 14.9 s, but the code of that hour,
  built again, measures 25–28 s like the code after it, so that run met another machine state,
  not other code. Not taken: an opaque background
  texture (a further 6 ms a frame, but an opaque pass again, which every first start
  compiles) and a slower step (a step moves the glow's brightest pixel by about 3 of 255
  levels, 49 over a whole breath; 100 ms steps would save a fifth at about 4 levels a step).
- Connect overhead subtracts the real time the engine spent inside its deliberate waits (the
  400 ms settle and the 4 s readiness wait, which ends only when the core has survived it),
  measured by a clock wrapper, so a timer's slack counts neither way; the nominal difference is
  given beside it.
- The configuration build of 100,000 links writes a 35 MB text; malloc hands such a block back
  to the system after every run, and this virtual machine pays tens of microseconds for the
  first touch of every 4 KiB page, which is what makes the default figure grow faster than the
  link count. With huge pages for malloc (`GLIBC_TUNABLES=glibc.malloc.hugetlb=1`) the same
  build grows linearly; linearity is judged on that run.
- Two references: the minimal window (one line of text) and the vocabulary window
  (`bench/vocabulary_window.cpp`), which draws what the home screen draws — text in the five
  weights of the bundled face, rounded rectangles with borders, a round button with a ring,
  logo- and icon-sized images and one gradient image over the window, painted on the
  processor — with none of the program's code. What the app costs beyond the vocabulary window
  is its own share; `scripts/bench memory-share` splits its memory by mapping and
  `scripts/bench startup-share` preloads each library the app needs beyond the reference into
  the reference, one at a time.
- A connect with a fresh configuration builds it with the shipped rule-set files and the
  bypass already in it and writes the text once; only the previous connect's file, used when no
  link gives a node, goes through the text rewrites (a parse and a print each). The whole path
  is measured as the engine runs it: the build through the engine's configuration functions
  and the write to the file. The text stays UTF-8 bytes from the builder to the file (it went
  through a QString and back before: about 4 ms of the 10k path).'''


def hand_off_port_taken():
    with socket.socket() as probe:
        try:
            probe.bind(('127.0.0.1', 47664))
            return False
        except OSError:
            return True


def table(rows):
    lines = ['| Figure | Measured | Target | Reference | Met | Reproduce |', '|---|---|---|---|---|---|']
    for r in rows:
        met = '—' if r.met is None else ('yes' if r.met else '**no**')
        if r.within_noise:
            met += ' (within noise)'
        lines.append('| %s | %s | %s | %s | %s | `%s` |' % (r.figure, r.value, r.target, r.reference, met, r.command))
    return '\n'.join(lines)


def main():
    chosen = sys.argv[1:] or list(SECTIONS)
    if hand_off_port_taken():
        sys.exit('bench: another TARN VPN holds the hand-off port 47664, so the app would hand over to it; '
                 "end it, or run in a private network: sudo unshare -n sh -c 'ip link set lo up && scripts/bench'")
    load_before = os.getloadavg()[0]
    rows = []
    with Display() as display:
        for name in chosen:
            print('bench: %s …' % name, file=sys.stderr, flush=True)
            # Other work on the machine moves every figure: each carries the load it met.
            load_from = os.getloadavg()[0]
            section = SECTIONS[name](display)
            for row in section:
                row.value += ' (load average %.1f → %.1f)' % (load_from, os.getloadavg()[0])
            rows += section
    text = table(rows)
    print(text)
    if not sys.argv[1:]:
        results = ROOT / 'bench' / 'RESULTS.md'
        # Every section under a heading of its own (faults, soak, the real core's throughput)
        # comes from its own script: keep them as they are.
        kept = results.read_text() if results.exists() else ''
        heading = kept.find('\n## ')
        kept = kept[heading + 1:] if heading >= 0 else ''
        results.write_text(
            '# Benchmark results\n\nMachine: %s.\nMeasured %s with `scripts/bench` (release build, Xvfb, '
            'medians of %d runs unless noted, start-up figures of %d pairs; ratios taken pair by pair in the '
            'same run, with the middle half of them: a target inside it is within noise). Load average '
            '%.1f at the start and %.1f at the end: other work shared the machine, so absolute times are '
            'inflated and noisy; the ratios against references measured alternately are the steadier '
            'figures.\n\n%s\n\n%s\n' %
            (machine(), time.strftime('%Y-%m-%d %H:%M UTC', time.gmtime()), RUNS, STARTUP_PAIRS, load_before,
             os.getloadavg()[0], text, NOTES)
            + ('\n' + kept if kept else ''))


main()
