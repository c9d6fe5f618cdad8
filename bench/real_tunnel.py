#!/usr/bin/env python3
"""Throughput through the real tunnel on loopback, and the program's own CPU while it flows.

In a network namespace of its own (it re-runs itself under `unshare -n`; needs root): one
REALITY server made from the real core, the HTTP target of the real-core tests, and
`tarnctl connect` with the real core beside it. Measures the program's CPU connected and idle,
then while BENCH_TUNNEL_MB (200) flow through the core's proxy port BENCH_TUNNEL_REPEAT (9) times
(medians), and the same download straight to the target as the loopback's own figure. Then the
tunnel's cost: the same downloads and BENCH_TUNNEL_FIRST_BYTES (31) times to the first byte of a
small answer, each on a new connection, through our configuration and through the same core on a
minimal one (the mixed inbound to the same node outbound, nothing else), as ratios.

usage: bench/real_tunnel.py BIN_DIR [FAKE_TOOLS_DIR]
  e.g. build/release/bin build/gcc/fakes/tools (the fake Windows tools come from a build with
  tests; by default BIN_DIR/../fakes/tools). The core comes from scripts/core.
"""
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
TARGET = '198.51.100.10'
UUID = '6b04c825-4f35-4e06-8cc3-52defa8a750f'
SHORT_ID = 'a1b2c3d4'
MEGABYTES = int(os.environ.get('BENCH_TUNNEL_MB', '200'))
IDLE_SECONDS = int(os.environ.get('BENCH_TUNNEL_IDLE_SECONDS', '20'))
REPEAT = int(os.environ.get('BENCH_TUNNEL_REPEAT', '9'))
FIRST_BYTES = int(os.environ.get('BENCH_TUNNEL_FIRST_BYTES', '31'))
TICK = os.sysconf('SC_CLK_TCK')


def cpu_seconds(pid):
    fields = open('/proc/%d/stat' % pid).read().rsplit(')', 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICK


def download(size, proxy):
    args = ['curl', '-s', '-m', '300', '-o', '/dev/null', '-w', '%{http_code} %{size_download} %{time_total}']
    if proxy:
        args += ['-x', 'http://127.0.0.1:12434']
    code, got, seconds = subprocess.run(args + ['http://%s/bytes/%d' % (TARGET, size)], capture_output=True,
                                        text=True, check=True).stdout.split()
    if code != '200' or int(got) != size:
        raise RuntimeError('download through %s: %s, %s bytes' % ('the tunnel' if proxy else 'loopback', code, got))
    return float(seconds)


def first_byte(proxy):
    """Seconds to the first byte of a small answer through the proxy port: a new connection, so
    a new REALITY handshake to the server, each time."""
    args = ['curl', '-s', '-m', '30', '-o', '/dev/null', '-w', '%{http_code} %{time_starttransfer}',
            '-x', 'http://127.0.0.1:12434', 'http://%s/bytes/1000' % TARGET]
    code, seconds = subprocess.run(args, capture_output=True, text=True, check=True).stdout.split()
    if code != '200':
        raise RuntimeError('first byte through %s: %s' % (proxy, code))
    return float(seconds)


def median(values):
    values = sorted(values)
    return values[len(values) // 2]


def pem(text, label):
    return re.search(r'-----BEGIN %s-----.*?-----END %s-----' % (label, label), text, re.S).group(0).splitlines()


def main():
    if os.environ.get('TARN_BENCH_IN_NAMESPACE') != '1':
        os.environ['TARN_BENCH_IN_NAMESPACE'] = '1'
        os.execvp('unshare', ['unshare', '-n', sys.executable] + sys.argv)
    bin_dir = Path(sys.argv[1]).resolve()
    tools = Path(sys.argv[2]).resolve() if len(sys.argv) > 2 else bin_dir.parent / 'fakes' / 'tools'
    core = subprocess.run(['bash', str(ROOT / 'scripts' / 'core')], capture_output=True, text=True,
                          check=True).stdout.strip()
    subprocess.run(['ip', 'link', 'set', 'lo', 'up'], check=True)
    subprocess.run(['ip', 'addr', 'add', TARGET + '/32', 'dev', 'lo'], check=True)

    work = Path(tempfile.mkdtemp(prefix='tarn-bench-'))
    children = []
    try:
        keys = subprocess.run([core, 'generate', 'reality-keypair'], capture_output=True, text=True).stdout
        tls = subprocess.run([core, 'generate', 'tls-keypair', 'target.test'], capture_output=True, text=True).stdout
        private = re.search(r'PrivateKey: (\S+)', keys).group(1)
        public = re.search(r'PublicKey: (\S+)', keys).group(1)
        server = {
            'log': {'level': 'warn'},
            'inbounds': [
                {'type': 'vless', 'tag': 'vless-in', 'listen': '127.0.0.1', 'listen_port': 24431,
                 'users': [{'uuid': UUID, 'flow': ''}],
                 'tls': {'enabled': True, 'server_name': 'target.test',
                         'reality': {'enabled': True, 'handshake': {'server': '127.0.0.1', 'server_port': 24441},
                                     'private_key': private, 'short_id': [SHORT_ID]}}},
                {'type': 'http', 'tag': 'handshake', 'listen': '127.0.0.1', 'listen_port': 24441,
                 'tls': {'enabled': True, 'server_name': 'target.test', 'certificate': pem(tls, 'CERTIFICATE'),
                         'key': pem(tls, 'PRIVATE KEY')}}],
            'outbounds': [{'type': 'direct', 'tag': 'direct'}],
        }
        (work / 'server.json').write_text(json.dumps(server))
        (work / 'links.txt').write_text('vless://%s@127.0.0.1:24431?security=reality&pbk=%s&sid=%s&sni=target.test'
                                        '&fp=chrome#Bench\n' % (UUID, public, SHORT_ID))
        children.append(subprocess.Popen([core, 'run', '-c', str(work / 'server.json')], stdout=subprocess.DEVNULL,
                                         stderr=subprocess.DEVNULL))
        children.append(subprocess.Popen(
            [sys.executable, str(ROOT / 'tests/integration/realcore/tunnel_target.py'), '0.0.0.0', '80',
             str(work / 'links.txt')], stdout=subprocess.DEVNULL))

        # The program as it ships: tarnctl, the core beside it, the rule sets under data/.
        program = work / 'bin'
        program.mkdir()
        shutil.copy2(bin_dir / 'tarnctl', program / 'tarnctl')
        shutil.copy2(core, program / 'tarn-core')
        if (bin_dir / 'tarn-netclean').exists():
            shutil.copy2(bin_dir / 'tarn-netclean', program / 'tarn-netclean')
        shutil.copytree(bin_dir / 'data', program / 'data')
        home = work / 'home'
        env = dict(os.environ, HOME=str(home), XDG_DATA_HOME=str(home / 'data'), XDG_CONFIG_HOME=str(home / 'config'),
                   LD_LIBRARY_PATH=str(bin_dir), TARN_FAKE_TASKKILL_SCOPE=str(program),
                   TARN_FAKE_TOOL_LOG=str(work / 'tools.log'), TARN_FAKE_REGISTRY=str(work / 'registry.json'),
                   PATH='%s:%s' % (tools, os.environ['PATH']))
        time.sleep(1)
        subprocess.run([str(program / 'tarnctl'), 'import', 'http://127.0.0.1/sub'], env=env, check=True,
                       stdout=subprocess.DEVNULL)
        connect = subprocess.Popen([str(program / 'tarnctl'), 'connect'], env=env, stdout=subprocess.PIPE, text=True)
        children.insert(0, connect)
        started = time.monotonic()
        for line in connect.stdout:
            if line.strip() == 'CONNECTED':
                break
        connect_seconds = time.monotonic() - started
        download(1 << 20, proxy=True)  # the first handshake out of the figures

        before, at = cpu_seconds(connect.pid), time.monotonic()
        time.sleep(IDLE_SECONDS)
        idle_cpu, idle_wall = cpu_seconds(connect.pid) - before, time.monotonic() - at

        # 200 MB pass in about a second here: the transfer is repeated so that the program's CPU
        # is read over many of its one-second polls, not one.
        size = MEGABYTES * 1000 * 1000
        direct_seconds = sorted(download(size, proxy=False) for _ in range(REPEAT))[REPEAT // 2]
        before, at = cpu_seconds(connect.pid), time.monotonic()
        tunnel_seconds = sorted(download(size, proxy=True) for _ in range(REPEAT))[REPEAT // 2]
        busy_cpu, busy_wall = cpu_seconds(connect.pid) - before, time.monotonic() - at

        ours_first_byte = median(first_byte('our configuration') for _ in range(FIRST_BYTES))

        # The same core on a minimal configuration: the mixed inbound straight to the very node
        # outbound ours wrote, nothing else (no adapter, no routing rules, no DNS rules, no
        # rule sets). What is left of the ratio is the cost of the rest of ours.
        connect.send_signal(signal.SIGINT)
        connect.wait(30)
        children.remove(connect)
        written = json.loads(next(home.rglob('tarn_singbox.json')).read_text())
        node = next(outbound for outbound in written['outbounds'] if outbound['type'] == 'vless')
        minimal = {'log': {'level': 'warn'},
                   'inbounds': [{'type': 'mixed', 'listen': '127.0.0.1', 'listen_port': 12434}],
                   'outbounds': [node]}
        (work / 'minimal.json').write_text(json.dumps(minimal))
        children.append(subprocess.Popen([core, 'run', '-c', str(work / 'minimal.json')],
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        time.sleep(1)
        download(1 << 20, proxy=True)
        minimal_seconds = median(download(size, proxy=True) for _ in range(REPEAT))
        minimal_first_byte = median(first_byte('the minimal configuration') for _ in range(FIRST_BYTES))

        figures = {
            'connect_seconds': round(connect_seconds, 2),
            'megabytes': MEGABYTES,
            'transfers': REPEAT,
            'tunnel_mb_per_s': round(MEGABYTES / tunnel_seconds, 1),
            'loopback_mb_per_s': round(MEGABYTES / direct_seconds, 1),
            'program_cpu_idle_per_minute': round(idle_cpu * 60 / idle_wall, 3),
            'program_cpu_during_transfer': round(busy_cpu, 3),
            'program_cpu_during_transfer_per_minute': round(busy_cpu * 60 / busy_wall, 3),
            'transfer_wall_seconds': round(busy_wall, 2),
            'minimal_mb_per_s': round(MEGABYTES / minimal_seconds, 1),
            'throughput_ratio_ours_to_minimal': round(minimal_seconds / tunnel_seconds, 3),
            'first_byte_ms': round(ours_first_byte * 1000, 2),
            'minimal_first_byte_ms': round(minimal_first_byte * 1000, 2),
            'first_byte_ratio_ours_to_minimal': round(ours_first_byte / minimal_first_byte, 3),
        }
        for name, value in figures.items():
            print('%s=%s' % (name, value))
    finally:
        for child in children:
            # Ctrl+C for the program (it disconnects), a plain stop for the rest.
            child.send_signal(signal.SIGINT if child.args[-1] == 'connect' else signal.SIGTERM)
        for child in children:
            try:
                child.wait(30)
            except subprocess.TimeoutExpired:
                child.kill()
        shutil.rmtree(work, ignore_errors=True)


main()
