#!/usr/bin/env python3
"""Throughput through the real tunnel on loopback, and the program's own CPU while it flows.

In a network namespace of its own (it re-runs itself under `unshare -n`; needs root): one
REALITY server made from the real core, the HTTP target of the real-core tests, and
`tarnctl connect` with the real core beside it. Measures the program's CPU connected and idle,
then while BENCH_TUNNEL_MB (200) flow through the core's proxy port BENCH_TUNNEL_REPEAT (9) times
(medians), and the same download straight to the target as the loopback's own figure.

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
