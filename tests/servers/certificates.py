"""The certificates of the HTTPS test servers, made with the openssl command:
a test CA (ca.pem), a second CA that no client trusts (untrusted-ca.pem), and
three server certificates (server-KIND.pem and .key):

  trusted     for 127.0.0.1 and localhost, from the test CA
  other-ca    for 127.0.0.1 and localhost, from the untrusted CA
  other-host  for another host name only, from the test CA

All are made once into a folder (ca.pem there is the bundle a client trusts)
and last ten years, so a build's folder serves all its runs; a folder that is
already complete is used as it is. Each making names its CAs with a token of
its own: the win32 tests put the test CA into the Wine prefix's root store,
which keeps the CAs of every earlier build, and a client there finds the
issuer of a certificate by its name.
"""

import os
import shutil
import subprocess
import tempfile

KINDS = ("trusted", "other-ca", "other-host")

_SERVER_NAMES = {
    "trusted": "subjectAltName=IP:127.0.0.1,DNS:localhost",
    "other-ca": "subjectAltName=IP:127.0.0.1,DNS:localhost",
    "other-host": "subjectAltName=DNS:other-host.invalid",
}
_ISSUERS = {"trusted": "ca", "other-ca": "untrusted-ca", "other-host": "ca"}


def _openssl():
    return shutil.which("openssl") or "/usr/bin/openssl"


def _run(folder, *arguments):
    subprocess.run([_openssl(), *arguments], cwd=folder, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def _make_ca(folder, name, subject):
    _run(folder, "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
         "-keyout", name + ".key", "-out", name + ".pem", "-days", "3650", "-subj", subject,
         "-addext", "basicConstraints=critical,CA:TRUE",
         "-addext", "keyUsage=critical,keyCertSign,cRLSign")


def _make_server(folder, kind, serial):
    issuer = _ISSUERS[kind]
    name = "server-" + kind
    extensions = os.path.join(folder, name + ".ext")
    with open(extensions, "w", encoding="ascii") as out:
        out.write(_SERVER_NAMES[kind] + "\n")
        out.write("basicConstraints=critical,CA:FALSE\n")
        out.write("keyUsage=critical,digitalSignature\n")
        out.write("extendedKeyUsage=serverAuth\n")
    _run(folder, "req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
         "-keyout", name + ".key", "-out", name + ".csr", "-subj", "/CN=qelinet test server " + kind)
    _run(folder, "x509", "-req", "-in", name + ".csr", "-CA", issuer + ".pem", "-CAkey", issuer + ".key",
         "-set_serial", str(serial), "-days", "3650", "-extfile", extensions, "-out", name + ".pem")


def ensure(folder):
    """Makes the certificates into folder unless it holds them already; safe
    when several servers start at once."""
    if os.path.exists(os.path.join(folder, "complete")):
        return
    parent = os.path.dirname(os.path.abspath(folder))
    os.makedirs(parent, exist_ok=True)
    work = tempfile.mkdtemp(prefix=".certificates-", dir=parent)
    token = os.urandom(6).hex()
    _make_ca(work, "ca", "/CN=qelinet test CA " + token)
    _make_ca(work, "untrusted-ca", "/CN=qelinet untrusted CA " + token)
    for serial, kind in enumerate(KINDS, start=1000):
        _make_server(work, kind, serial)
    open(os.path.join(work, "complete"), "w").close()
    try:
        os.rename(work, folder)
    except OSError:
        # Another server finished first: its folder is as good as ours.
        shutil.rmtree(work, ignore_errors=True)
        if not os.path.exists(os.path.join(folder, "complete")):
            raise


def server_files(folder, kind):
    """The certificate chain and key file of the server of this kind."""
    return os.path.join(folder, "server-" + kind + ".pem"), os.path.join(folder, "server-" + kind + ".key")
