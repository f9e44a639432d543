#!/usr/bin/env python3
"""Drives the login form of brendolax-cli through a pseudo-terminal.

usage: login_through_pty.py <cli> <email> <password> <code> [cli arguments...]
Types the three fields, presses Login (or Cancel when the e-mail is "--cancel"), then
prints everything the program wrote after the form and exits with its status.
"""
import os
import sys

import pexpect

cli, email, password, code, *args = sys.argv[1:]
child = pexpect.spawn(cli, ["login", *args], dimensions=(40, 120), timeout=30,
                      encoding="utf-8", env=dict(os.environ, TERM="xterm-256color"))
child.expect("brendolax Login")
child.expect("2FA Code")
if email == "--cancel":
    child.send("\t\t\t\t\r")
else:
    # Enter moves from field to field; on the Login button it presses it.
    child.send(email + "\r" + password + "\r" + code + "\r\r")
child.expect(pexpect.EOF)
child.close()
# The screen is gone by then: what follows the last screen reset is the program's own.
tail = child.before.split("\x1b[?1049l")[-1]
sys.stdout.write(tail)
sys.exit(child.exitstatus if child.exitstatus is not None else 1)
