"""Process and display plumbing for scripts/bench: a private X display, an isolated home for
the app, a process watched for its first frame, its memory and its CPU time."""
import ctypes
import ctypes.util
import os
import pathlib
import re
import select
import shutil
import signal
import subprocess
import tempfile
import threading
import time

# Qt's scene-graph timing log names the moment a frame went to the screen; the renderer's
# own line comes first for a frame that really drew something.
RENDERED = 'time in renderer'
SWAPPED = 'frame rendered in'
# The same line gives the frame's own time on the render thread (sync, render and swap).
FRAME_TIME = re.compile(r'frame rendered in (\d+)ms')


class Display:
    """An Xvfb server of its own, so nothing else on the machine draws into it. It is told not
    to reset when its last client leaves, as it would after every start measured: a reset
    re-checks its socket file in /tmp/.X11-unix, which a server of another private network
    namespace may have taken over under the same display number, and then it stopped accepting
    clients, so the next start hung in XOpenDisplay."""

    def __enter__(self):
        read, write = os.pipe()
        self.server = subprocess.Popen(
            ['Xvfb', '-displayfd', str(write), '-screen', '0', '1280x1024x24', '-nolisten', 'tcp', '-noreset'],
            pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as pipe:
            self.name = ':' + pipe.readline().strip()
        return self

    def __exit__(self, *exc):
        self.server.terminate()
        self.server.wait()


class Home:
    """A throw-away home folder: the app's preferences and data start empty in it."""

    def __init__(self, display):
        self.path = pathlib.Path(tempfile.mkdtemp(prefix='tarn-bench-'))
        self.env = dict(os.environ)
        for name in ('QT_QPA_PLATFORM', 'QSG_RENDER_TIMING', 'QT_LOGGING_RULES'):
            self.env.pop(name, None)
        self.env.update(HOME=str(self.path), XDG_DATA_HOME=str(self.path / 'data'),
                        XDG_CONFIG_HOME=str(self.path / 'config'), XDG_CACHE_HOME=str(self.path / 'cache'),
                        XDG_RUNTIME_DIR=str(self.path / 'run'), DISPLAY=display.name,
                        # the app pins this back-end itself; the reference must draw with the same
                        QSG_RHI_BACKEND='opengl')
        (self.path / 'run').mkdir(mode=0o700)

    def remove(self):
        shutil.rmtree(self.path, ignore_errors=True)


class Watched:
    """A started program whose error output is read for its first drawn frame."""

    def __init__(self, command, env, timing=True):
        env = dict(env)
        if timing:
            env['QSG_RENDER_TIMING'] = '1'
        self.frame = threading.Event()
        self.started = time.monotonic()
        self.process = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.PIPE, text=True, errors='replace')
        self.first_frame_at = None
        self.first_frame_drawing = None
        self.frames = 0  # frames drawn so far (with timing on)
        self.log = []
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        drew = False
        for line in self.process.stderr:
            if len(self.log) < 200:
                self.log.append(line)
            if SWAPPED in line:
                self.frames += 1
            if self.first_frame_at is None:
                drew = drew or RENDERED in line
                if drew and SWAPPED in line:
                    self.first_frame_at = time.monotonic()
                    drawing = FRAME_TIME.search(line)
                    self.first_frame_drawing = int(drawing.group(1)) if drawing else None
                    self.frame.set()

    def wait_first_frame(self, limit=60):
        if not self.frame.wait(limit):
            raise RuntimeError('no frame within %d s from %s:\n%s' % (limit, self.process.args, ''.join(self.log)))
        return (self.first_frame_at - self.started) * 1000

    def first_frame_split(self, limit=60):
        """Milliseconds from the start to the first frame, split into the time before the render
        thread took the frame up and the frame's own drawing (sync, render and swap)."""
        total = self.wait_first_frame(limit)
        drawing = self.first_frame_drawing or 0
        return total - drawing, drawing

    def status(self, field):
        """A figure of /proc/<pid>/status in KiB (VmHWM, VmRSS)."""
        for line in pathlib.Path('/proc/%d/status' % self.process.pid).read_text().splitlines():
            if line.startswith(field + ':'):
                return int(line.split()[1])
        raise KeyError(field)

    def cpu_seconds(self):
        fields = pathlib.Path('/proc/%d/stat' % self.process.pid).read_text().rsplit(')', 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf('SC_CLK_TCK')

    def open_fds(self):
        return len(os.listdir('/proc/%d/fd' % self.process.pid))

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


class _ClientMessage(ctypes.Structure):
    _fields_ = [('type', ctypes.c_int), ('serial', ctypes.c_ulong), ('send_event', ctypes.c_int),
                ('display', ctypes.c_void_p), ('window', ctypes.c_ulong), ('message_type', ctypes.c_ulong),
                ('format', ctypes.c_int), ('data', ctypes.c_long * 5), ('pad', ctypes.c_long * 12)]


def close_window(display, title):
    """Asks every top-level window of that title to close, as a window manager's close button
    does (WM_DELETE_WINDOW). Returns how many were asked."""
    x = ctypes.CDLL(ctypes.util.find_library('X11'))
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XDefaultRootWindow.restype = ctypes.c_ulong
    x.XInternAtom.restype = ctypes.c_ulong
    dpy = x.XOpenDisplay(display.name.encode())
    if not dpy:
        raise RuntimeError('cannot open display ' + display.name)
    try:
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        x.XQueryTree(ctypes.c_void_p(dpy), ctypes.c_ulong(x.XDefaultRootWindow(ctypes.c_void_p(dpy))),
                     ctypes.byref(root), ctypes.byref(parent), ctypes.byref(children), ctypes.byref(count))
        protocols = x.XInternAtom(ctypes.c_void_p(dpy), b'WM_PROTOCOLS', 0)
        delete = x.XInternAtom(ctypes.c_void_p(dpy), b'WM_DELETE_WINDOW', 0)
        asked = 0
        for i in range(count.value):
            name = ctypes.c_char_p()
            if x.XFetchName(ctypes.c_void_p(dpy), ctypes.c_ulong(children[i]), ctypes.byref(name)) and name.value:
                if name.value.decode(errors='replace') == title:
                    event = _ClientMessage(type=33, send_event=1, window=children[i], message_type=protocols, format=32)
                    event.data[0] = delete
                    x.XSendEvent(ctypes.c_void_p(dpy), ctypes.c_ulong(children[i]), 0, 0, ctypes.byref(event))
                    asked += 1
        x.XFlush(ctypes.c_void_p(dpy))
        return asked
    finally:
        x.XCloseDisplay(ctypes.c_void_p(dpy))


class EventLoopPing:
    """Times the GUI thread's answer to the window manager's ping (_NET_WM_PING): Qt answers it
    from the event loop that runs the window, so the round trip is that loop's latency. Runs on
    a display connection of its own; use it from one thread."""

    STRUCTURE_NOTIFY = 1 << 17  # Qt sends its answer to the root window with this mask

    def __init__(self, display, title):
        self.x = x = ctypes.CDLL(ctypes.util.find_library('X11'))
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XInternAtom.restype = ctypes.c_ulong
        self.dpy = ctypes.c_void_p(x.XOpenDisplay(display.name.encode()))
        if not self.dpy:
            raise RuntimeError('cannot open display ' + display.name)
        self.root = x.XDefaultRootWindow(self.dpy)
        self.protocols = x.XInternAtom(self.dpy, b'WM_PROTOCOLS', 0)
        self.ping = x.XInternAtom(self.dpy, b'_NET_WM_PING', 0)
        x.XSelectInput(self.dpy, ctypes.c_ulong(self.root), ctypes.c_long(self.STRUCTURE_NOTIFY))
        self.fd = x.XConnectionNumber(self.dpy)
        self.stamp = 0
        # The program has a second, never shown top-level window of the same title that does not
        # answer: keep the one that does.
        for self.window in self._titled(title):
            if self.round_trip(2) is not None:
                return
        raise RuntimeError('no window titled %r answers a ping' % title)

    def _titled(self, title):
        x = self.x
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        x.XQueryTree(self.dpy, ctypes.c_ulong(self.root), ctypes.byref(root), ctypes.byref(parent),
                     ctypes.byref(children), ctypes.byref(count))
        for i in range(count.value):
            name = ctypes.c_char_p()
            if x.XFetchName(self.dpy, ctypes.c_ulong(children[i]), ctypes.byref(name)) and name.value:
                if name.value.decode(errors='replace') == title:
                    yield children[i]

    def round_trip(self, limit=10):
        """Milliseconds until the answer to one ping, or None after limit seconds."""
        x = self.x
        self.stamp += 1
        event = _ClientMessage(type=33, send_event=1, window=self.window, message_type=self.protocols, format=32)
        event.data[0], event.data[1], event.data[2] = self.ping, self.stamp, self.window
        started = time.monotonic()
        x.XSendEvent(self.dpy, ctypes.c_ulong(self.window), 0, 0, ctypes.byref(event))
        x.XFlush(self.dpy)
        answer = _ClientMessage()
        while True:
            while x.XPending(self.dpy):
                x.XNextEvent(self.dpy, ctypes.byref(answer))
                if answer.type == 33 and answer.message_type == self.protocols and \
                        answer.data[0] == self.ping and answer.data[1] == self.stamp:
                    return (time.monotonic() - started) * 1000
            left = started + limit - time.monotonic()
            if left <= 0:
                return None
            select.select([self.fd], [], [], left)

    def close(self):
        self.x.XCloseDisplay(self.dpy)


def click(display, x, y):
    """A left click at that point of the screen, as a user's mouse would make it (XTest)."""
    x11 = ctypes.CDLL(ctypes.util.find_library('X11'))
    xtst = ctypes.CDLL(ctypes.util.find_library('Xtst'))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    dpy = x11.XOpenDisplay(display.name.encode())
    if not dpy:
        raise RuntimeError('cannot open display ' + display.name)
    try:
        xtst.XTestFakeMotionEvent(ctypes.c_void_p(dpy), -1, x, y, 0)
        xtst.XTestFakeButtonEvent(ctypes.c_void_p(dpy), 1, 1, 0)
        xtst.XTestFakeButtonEvent(ctypes.c_void_p(dpy), 1, 0, 0)
        x11.XFlush(ctypes.c_void_p(dpy))
    finally:
        x11.XCloseDisplay(ctypes.c_void_p(dpy))


def median(values):
    ordered = sorted(values)
    middle = len(ordered) // 2
    return ordered[middle] if len(ordered) % 2 else (ordered[middle - 1] + ordered[middle]) / 2


def quartiles(values):
    """The lower and upper quartile (the middle half of the values lies between them), each the
    median of its half; an odd count leaves the median out of both halves."""
    ordered = sorted(values)
    half = len(ordered) // 2
    return median(ordered[:half] or ordered), median(ordered[-half:] if half else ordered)
