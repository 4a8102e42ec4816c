#!/usr/bin/python3
"""FTP test server: pyftpdlib over a folder, anonymous and read-only, on
127.0.0.1 at a port the system picks. Every file sent is logged to
requests.log as "RETR /path".

  ftp_server.py --root DIR --state DIR
"""

import logging
import os
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import server_control  # noqa: E402


def main():
    arguments = server_control.parse_arguments("FTP test server")
    logging.getLogger("pyftpdlib").setLevel(logging.WARNING)
    requests = server_control.RequestLog(arguments.state)

    class Handler(FTPHandler):
        def ftp_RETR(self, file):
            requests.add("RETR " + self.fs.fs2ftp(file))
            return super().ftp_RETR(file)

    authorizer = DummyAuthorizer()
    authorizer.add_anonymous(os.path.abspath(arguments.root))
    Handler.authorizer = authorizer
    Handler.banner = "qelinet test FTP server"
    server = FTPServer(("127.0.0.1", 0), Handler)
    server_control.run_until_stopped(arguments, server.address[1],
                                     lambda: server.ioloop.loop(timeout=0.05, blocking=False),
                                     server.close_all)


if __name__ == "__main__":
    main()
