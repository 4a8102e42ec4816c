"""What every test server shares: its command line, the state folder through
which the test talks to it, and the loop that keeps it up until it is told to
stop.

The state folder holds:
  port          the port the server listens on, written once it listens
  stop          made by the test to stop the server
  stopped       made by the server once its port is closed
  requests.log  one line per request the server received
  server.log    the server's own standard output and error

The test starts the server and forgets it: under Wine the test cannot wait for
or signal a Linux process, so it only makes and reads files. A server whose
test has gone (its parent process, when named, or its lifetime) stops by itself.
"""

import argparse
import os
import threading
import time


def parse_arguments(description, extra=None):
    parser = argparse.ArgumentParser(description=description)
    parser.add_argument("--root", required=True, help="folder to serve")
    parser.add_argument("--state", required=True, help="the state folder of this server")
    parser.add_argument("--parent-pid", type=int, default=0, help="stop when this process has gone")
    parser.add_argument("--lifetime", type=float, default=900.0, help="stop after this many seconds")
    if extra:
        extra(parser)
    arguments = parser.parse_args()
    os.makedirs(arguments.state, exist_ok=True)
    log = os.open(os.path.join(arguments.state, "server.log"), os.O_WRONLY | os.O_CREAT | os.O_APPEND, 0o644)
    os.dup2(log, 1)
    os.dup2(log, 2)
    os.close(log)
    return arguments


class RequestLog:
    """requests.log: one line per request, written whole, so the test never reads half a line."""

    def __init__(self, state):
        self._path = os.path.join(state, "requests.log")
        self._lock = threading.Lock()

    def add(self, line):
        with self._lock, open(self._path, "a", encoding="utf-8", errors="backslashreplace") as log:
            log.write(line.replace("\n", "\\n") + "\n")


def write_file_whole(path, text):
    temporary = path + ".tmp"
    with open(temporary, "w", encoding="utf-8") as out:
        out.write(text)
    os.replace(temporary, path)


def parent_alive(pid):
    if pid <= 0:
        return True
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    except PermissionError:
        pass
    return True


def run_until_stopped(arguments, port, step, close):
    """Announces the port, calls step() until the test asks for the stop (or
    is gone), then close(), and marks the server stopped."""
    write_file_whole(os.path.join(arguments.state, "port"), "%d\n" % port)
    stop_file = os.path.join(arguments.state, "stop")
    deadline = time.monotonic() + arguments.lifetime
    while not os.path.exists(stop_file) and parent_alive(arguments.parent_pid) and time.monotonic() < deadline:
        step()
    close()
    write_file_whole(os.path.join(arguments.state, "stopped"), "stopped\n")
