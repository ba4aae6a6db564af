"""check: a saved report replayed as nelvar-view --check does."""

import subprocess

import pytest

import nelvar
from conftest import DATA, program


def view_check(path):
    done = subprocess.run([program("NELVAR_VIEW"), "--check", str(path)], capture_output=True,
                          text=True)
    return done.returncode, done.stdout.rstrip("\n"), done.stderr.rstrip("\n")


@pytest.mark.parametrize("kind", ["dense", "sparse"])
def test_golden_reports(kind):
    path = DATA / f"{kind}-1700000000.txt"
    found = nelvar.check(path.read_text(), name=str(path))
    assert found.ok and found and found.kind == kind
    assert found.seconds == [1700000000, 3847483648]
    assert found.message == view_check(path)[1]
    assert nelvar.check(path.read_bytes()).message.startswith("report: ")


def test_a_changed_line_is_named(tmp_path):
    text = (DATA / "dense-1700000000.txt").read_text()
    lines = text.split("\n")
    # One more A hop N and one more S at step 5: the line and the lattices still agree.
    lines[38] = lines[38].replace("A_N 27", "A_N 28").replace("A_S 3", "A_S 4")
    changed = tmp_path / "changed.txt"
    changed.write_text("\n".join(lines))
    found = nelvar.check(changed.read_text(), name=str(changed))
    status, message, _ = view_check(changed)
    assert (found.ok, found.seconds, found.kind, status) == (False, [], "", 1)
    assert found.message == message and "step 5" in message


def test_a_text_that_is_no_report(tmp_path):
    cut = tmp_path / "cut.txt"
    cut.write_text((DATA / "dense-1700000000.txt").read_text()[:500])
    with pytest.raises(ValueError) as raised:
        nelvar.check(cut.read_text(), name=str(cut))
    status, _, error = view_check(cut)
    assert status == 2 and error == "nelvar-view: " + str(raised.value)


@pytest.mark.parametrize("length", [None, 500])
def test_a_name_with_control_characters_is_escaped_as_nelvar_view_does(tmp_path, length):
    odd = tmp_path / "a\nb\tc.txt"
    odd.write_text((DATA / "dense-1700000000.txt").read_text()[:length])
    status, message, error = view_check(odd)
    escaped = str(odd).replace("\n", "\\n").replace("\t", "\\t")
    if length is None:
        found = nelvar.check(odd.read_text(), name=str(odd))
        assert status == 0 and found.message == message
        assert found.message.startswith(escaped + ": ")
    else:
        with pytest.raises(ValueError) as raised:
            nelvar.check(odd.read_text(), name=str(odd))
        assert status == 2 and error == "nelvar-view: " + str(raised.value)
        assert "\n" not in str(raised.value) and escaped in str(raised.value)
