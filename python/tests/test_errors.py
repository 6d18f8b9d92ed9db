"""Each way a port or a box fails raises its own exception, with the library's status and words."""
from __future__ import annotations

import os
import shutil
import signal
import subprocess
import time

import pytest

import orphy
from conftest import ctrl_c_as_at_a_terminal


def test_missing_path(tmp_path):
    path = str(tmp_path / "no-such-port")
    with pytest.raises(orphy.PortMissingError) as caught:
        orphy.Box(path)
    error = caught.value
    assert error.status == 2 and error.status_text == "no such port"
    assert path in str(error) and path in error.detail
    assert isinstance(error, orphy.PortError) and isinstance(error, orphy.BoxError)


def test_regular_file_is_refused_and_left_untouched(tmp_path):
    path = tmp_path / "notes.txt"
    path.write_bytes(b"keep me")
    with pytest.raises(orphy.NotSerialError) as caught:
        orphy.Box(str(path))
    assert caught.value.status == 3 and str(path) in str(caught.value)
    assert path.read_bytes() == b"keep me"


def test_folder_is_refused(tmp_path):
    with pytest.raises(orphy.NotSerialError):
        orphy.Box(str(tmp_path))


@pytest.mark.parametrize("port, error", [("", orphy.ArgumentError), ("x" * 5000, orphy.ArgumentError),
                                         ("Com9:", orphy.PortMissingError), ("/dev/null\0/x", orphy.ArgumentError),
                                         (b"/dev/ttyS0", TypeError)])
def test_unusable_port_names(port, error):
    with pytest.raises(error):
        orphy.Box(port)


def test_port_held_by_another_box(fixed_box):
    with orphy.Box(fixed_box.path):
        with pytest.raises(orphy.PortBusyError) as caught:
            orphy.Box(fixed_box.path)
        assert caught.value.status == 5


def test_port_held_by_another_process(fixed_box):
    holder = subprocess.Popen(
        [os.sys.executable, "-c", "import orphy, sys; b = orphy.Box(sys.argv[1]); print('held', flush=True); "
         "sys.stdin.read()", fixed_box.path], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    try:
        assert holder.stdout.readline().strip() == "held"
        with pytest.raises(orphy.PortBusyError):
            orphy.Box(fixed_box.path)
    finally:
        holder.stdin.close()
        holder.wait(10)


@pytest.mark.skipif(os.geteuid() != 0 or shutil.which("setpriv") is None,
                    reason="needs root to run a reader as another user")
def test_permission_denied_names_the_group(fixed_box):
    # The pseudo-terminal belongs to root (mode 620): an ordinary user may not open it.
    # The package is copied where that user can read it (the checkout may be private).
    import tempfile
    folder = tempfile.mkdtemp(prefix="orphy-permission-")
    try:
        os.chmod(folder, 0o755)
        shutil.copytree(os.path.dirname(orphy.__file__), os.path.join(folder, "orphy"),
                        ignore=shutil.ignore_patterns("__pycache__"))
        code = ("import orphy, sys\n"
                "try:\n orphy.Box(sys.argv[1])\n"
                "except orphy.PortPermissionError as e:\n print('denied', e.status, e)\n")
        result = subprocess.run(["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups",
                                 "/usr/bin/python3", "-c", code, os.path.realpath(fixed_box.path)],
                                capture_output=True, text=True, timeout=30, cwd=folder,
                                env={"PYTHONPATH": folder, "PATH": os.environ.get("PATH", "/usr/bin")})
    finally:
        shutil.rmtree(folder)
    assert result.stdout.startswith("denied 4"), result.stdout + result.stderr
    assert "dialout" in result.stdout


def test_silent_box(start_box):
    silent = start_box("--misbehave", "silent")
    with orphy.Box(silent.path) as box:
        started = time.monotonic()
        with pytest.raises(orphy.SilentBoxError) as caught:
            box.volts(0)
        assert caught.value.status == 8
        assert time.monotonic() - started < 5  # the one-second reply limit, not a hang
        with pytest.raises(orphy.SilentBoxError):
            box.bit(1)


def test_reply_without_carriage_return_is_silent(start_box):
    with orphy.Box(start_box("--misbehave", "no-cr").path) as box:
        with pytest.raises(orphy.SilentBoxError):
            box.raw(0)


@pytest.mark.parametrize("reply", ["abc\\r", "\\r", "--\\r"])
def test_reply_that_is_no_number(start_box, reply):
    with orphy.Box(start_box("--reply", reply).path) as box:
        with pytest.raises(orphy.BadReplyError) as caught:
            box.volts(0)
        assert caught.value.status == 9


def test_pulled_cable_then_back(start_box):
    lively = start_box(*("--analog", "0=128"))
    with orphy.Box(lively.path) as box:
        assert box.raw(0) == 128
        lively.stop()
        with pytest.raises((orphy.PortLostError, orphy.SilentBoxError)) as caught:
            box.volts(0)
        assert caught.value.status in (7, 8)
        with pytest.raises(orphy.PortError):
            # Nothing there any more (or a link to a terminal that is gone): reopening fails.
            box.reopen()
        lively.start()
        box.reopen()
        assert box.raw(0) == 128


def test_box_vanishing_mid_reply(start_box):
    with orphy.Box(start_box("--misbehave", "vanish").path) as box:
        with pytest.raises((orphy.PortLostError, orphy.SilentBoxError)):
            box.volts(0)


def test_exception_texts_come_from_the_library():
    error = orphy.errors.error_for(5, "")
    assert type(error) is orphy.PortBusyError and str(error) == "port busy"
    assert repr(error).startswith("PortBusyError(status=5")


def test_ctrl_c_reaches_a_blocked_read(start_box):
    # A read that waits for a silent box ends with KeyboardInterrupt once its second is over.
    silent = start_box("--misbehave", "silent")
    child = subprocess.Popen([os.sys.executable, "-c",
                              "import orphy, sys\nb = orphy.Box(sys.argv[1])\nprint('open', flush=True)\n"
                              "try:\n  b.volts(0)\nexcept KeyboardInterrupt:\n  print('interrupted')\n",
                              silent.path], stdout=subprocess.PIPE, text=True,
                             preexec_fn=ctrl_c_as_at_a_terminal)
    assert child.stdout.readline().strip() == "open"
    time.sleep(0.3)
    child.send_signal(signal.SIGINT)
    out, _ = child.communicate(timeout=10)
    assert "interrupted" in out


def test_close_from_another_thread_during_a_read(start_box):
    import threading
    silent = start_box("--misbehave", "silent")
    box = orphy.Box(silent.path)
    outcome = []

    def read():
        try:
            outcome.append(box.volts(0))
        except orphy.BoxError as error:
            outcome.append(error)

    reader = threading.Thread(target=read)
    reader.start()
    time.sleep(0.3)
    box.close()
    reader.join(5)
    assert not reader.is_alive()
    assert len(outcome) == 1 and isinstance(outcome[0], (orphy.SilentBoxError, orphy.BoxClosedError))
    with pytest.raises(orphy.BoxClosedError):
        box.volts(0)
