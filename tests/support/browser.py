"""A headless Chromium driven over the DevTools protocol, for the tests of pages.

Only the standard library: the protocol runs over a pipe (--remote-debugging-pipe,
messages ended by NUL on descriptors 3 and 4), so the tests need no WebSocket
client and no network. The browser is the `chromium` on PATH, or the one that
NELVAR_CHROMIUM names.

    with Browser() as browser:
        page = browser.open("file:///tmp/run.html#step=5", width=420, height=800)
        page.evaluate("document.title")
        assert not page.console_errors and not page.requests
"""

import fcntl
import json
import os
import shutil
import subprocess
import tempfile
import time


def find_chromium():
    """The browser's path, or None when there is none."""
    named = os.environ.get("NELVAR_CHROMIUM")
    if named:
        return named if os.access(named, os.X_OK) else None
    for name in ("chromium", "chromium-browser", "google-chrome"):
        path = shutil.which(name)
        if path:
            return path
    return None


class BrowserError(Exception):
    pass


def lattice_shown(page, rows, cols):
    """What the pages' canvas #lattice shows at the centre of every site, row
    by row, as 'A', 'B' or '.' ('?' for any other colour): the colours are the
    pictures' own. A site's pitch is the canvas's width over the columns,
    whole device pixels, with or without a gap between sites."""
    return page.evaluate("""(() => {
 const v=document.getElementById('lattice'),k=Math.floor(v.width/%d),c=k>>1;
 const d=v.getContext('2d').getImageData(0,0,v.width,v.height).data;
 const names={'31,95,191':'A','210,69,45':'B','238,238,238':'.'};
 let out='';
 for(let i=0;i<%d;++i)for(let j=0;j<%d;++j){const p=4*((i*k+c)*v.width+j*k+c);
  out+=names[d[p]+','+d[p+1]+','+d[p+2]]||'?';}
 return out;})()""" % (cols, rows, cols))


class Page:
    """One tab: its session, and what it logged and asked for."""

    def __init__(self, browser, session):
        self._browser = browser
        self.session = session
        self.console_errors = []  # console.error, uncaught exceptions, failed loads
        self.requests = []  # every URL fetched beyond the page's own document

    def send(self, method, **params):
        return self._browser.send(method, params, self.session)

    def evaluate(self, expression, await_promise=True):
        """The value of a JavaScript expression, as JSON gives it."""
        reply = self.send("Runtime.evaluate", expression=expression, returnByValue=True,
                          awaitPromise=await_promise)
        if "exceptionDetails" in reply:
            details = reply["exceptionDetails"]
            text = details.get("exception", {}).get("description") or details.get("text")
            raise BrowserError(f"{expression!r} threw: {text}")
        return reply["result"].get("value")

    def wait_for(self, expression, timeout=10.0):
        """Waits until the expression is truthy, and gives its value."""
        deadline = time.monotonic() + timeout
        while True:
            value = self.evaluate(expression)
            if value:
                return value
            if time.monotonic() > deadline:
                raise BrowserError(f"timed out waiting for {expression!r}")
            self._browser.pump(0.02)

    def key(self, key, code=None, key_code=0):
        """Presses and releases one key, as a user would."""
        for kind in ("keyDown", "keyUp"):
            self.send("Input.dispatchKeyEvent", type=kind, key=key, code=code or key,
                      windowsVirtualKeyCode=key_code, nativeVirtualKeyCode=key_code)

    def screenshot(self, path):
        import base64
        data = self.send("Page.captureScreenshot", format="png")["data"]
        with open(path, "wb") as file:
            file.write(base64.b64decode(data))

    def _event(self, method, params):
        if method == "Runtime.consoleAPICalled" and params.get("type") in ("error", "assert"):
            texts = [str(a.get("value", a.get("description", ""))) for a in params.get("args", [])]
            self.console_errors.append(" ".join(texts))
        elif method == "Runtime.exceptionThrown":
            details = params["exceptionDetails"]
            self.console_errors.append(
                details.get("exception", {}).get("description") or details.get("text", ""))
        elif method == "Log.entryAdded" and params["entry"].get("level") == "error":
            self.console_errors.append(params["entry"].get("text", ""))
        elif method == "Network.requestWillBeSent":
            url = params["request"]["url"]
            if params.get("type") != "Document" and not url.startswith("data:"):
                self.requests.append(url)


class Browser:
    """A headless Chromium for the length of a with block."""

    def __init__(self, executable=None):
        self.executable = executable or find_chromium()
        if not self.executable:
            raise BrowserError("no chromium on PATH (set NELVAR_CHROMIUM)")
        self._next_id = 0
        self._buffer = b""
        self._pages = {}
        self._replies = {}

    def __enter__(self):
        self._profile = tempfile.mkdtemp(prefix="nelvar-chromium-")
        to_browser_read, self._to_browser = os.pipe()
        self._from_browser, from_browser_write = os.pipe()
        arguments = [
            self.executable, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
            "--disable-background-networking", "--disable-component-update", "--disable-sync",
            "--hide-scrollbars", "--remote-debugging-pipe", f"--user-data-dir={self._profile}",
        ]
        # Chromium's sandbox refuses to start as root; users are not root.
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            arguments.append("--no-sandbox")
        arguments.append("about:blank")

        def wire_pipes():
            # Out of the way first, so that neither lands on the other's number.
            read_end = fcntl.fcntl(to_browser_read, fcntl.F_DUPFD, 10)
            write_end = fcntl.fcntl(from_browser_write, fcntl.F_DUPFD, 10)
            os.dup2(read_end, 3)
            os.dup2(write_end, 4)

        self._process = subprocess.Popen(arguments, stdin=subprocess.DEVNULL,
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                         pass_fds=(3, 4),  # the pipes, once wire_pipes has put them there
                                         preexec_fn=wire_pipes)
        os.close(to_browser_read)
        os.close(from_browser_write)
        return self

    def __exit__(self, *exception):
        try:
            self.send("Browser.close", {})
        except (BrowserError, OSError):
            pass
        try:
            self._process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self._process.kill()
            self._process.wait()
        os.close(self._to_browser)
        os.close(self._from_browser)
        shutil.rmtree(self._profile, ignore_errors=True)

    def open(self, url, width=1200, height=900):
        """A new tab of the given window size, once the URL has loaded."""
        target = self.send("Target.createTarget", {"url": "about:blank"})["targetId"]
        session = self.send("Target.attachToTarget", {"targetId": target, "flatten": True})[
            "sessionId"]
        page = Page(self, session)
        self._pages[session] = page
        for domain in ("Runtime", "Log", "Network", "Page"):
            page.send(f"{domain}.enable")
        page.send("Emulation.setDeviceMetricsOverride", width=width, height=height,
                  deviceScaleFactor=1, mobile=False)
        self._loaded = False
        page.send("Page.navigate", url=url)
        deadline = time.monotonic() + 20
        while not self._loaded:
            if time.monotonic() > deadline:
                raise BrowserError(f"{url} did not load")
            self.pump(0.05)
        return page

    def send(self, method, params, session=None):
        self._next_id += 1
        message = {"id": self._next_id, "method": method, "params": params}
        if session:
            message["sessionId"] = session
        os.write(self._to_browser, json.dumps(message).encode() + b"\0")
        deadline = time.monotonic() + 30
        while self._next_id not in self._replies:
            if time.monotonic() > deadline:
                raise BrowserError(f"no reply to {method}")
            self.pump(0.05)
        reply = self._replies.pop(self._next_id)
        if "error" in reply:
            raise BrowserError(f"{method}: {reply['error'].get('message')}")
        return reply.get("result", {})

    def pump(self, wait):
        """Reads what the browser sent within `wait` seconds."""
        import select
        ready, _, _ = select.select([self._from_browser], [], [], wait)
        if not ready:
            return
        chunk = os.read(self._from_browser, 1 << 20)
        if not chunk:
            raise BrowserError("the browser exited")
        self._buffer += chunk
        while b"\0" in self._buffer:
            raw, self._buffer = self._buffer.split(b"\0", 1)
            message = json.loads(raw)
            if "id" in message:
                self._replies[message["id"]] = message
            elif message.get("method") == "Page.loadEventFired":
                self._loaded = True
            elif message.get("sessionId") in self._pages:
                self._pages[message["sessionId"]]._event(message["method"], message["params"])
