"""corvantis-admin, and that the library reads what it writes."""
import base64
import json
import subprocess

import pytest

from harness import wine

PASSWORD = "pässwörd with blanks "


def set_policy(home, *options, password=PASSWORD, check=True):
    return wine.run("corvantis-admin.exe", "set-policy", *options, "--home", home, input=password + "\r\n", check=check)


def log_in(home, password):
    state, token = wine.run("service-probe.exe", "login", home, password).stdout.splitlines()
    return state, token


@pytest.mark.parametrize("options, state", [(["optional"], "optional unlocked"),
                                            (["required", "--locked"], "required locked")])
def test_the_password_of_a_written_policy_logs_in(tmp_path, options, state):
    (tmp_path / "ZTConfiguration.ini").write_text("[ZT]\nOCRPath=elsewhere\n")
    set_policy(tmp_path, *options)

    assert "OCRPath=elsewhere" in (tmp_path / "ZTConfiguration.ini").read_text()
    assert log_in(tmp_path, PASSWORD.strip()) == (state, "refused")
    payload = log_in(tmp_path, PASSWORD)[1].split(".")[1]
    assert json.loads(base64.b64decode(payload))["username"] == "built-in sysadmin"


def test_a_policy_copied_to_another_home_locks_it(tmp_path):
    other = tmp_path / "other"
    other.mkdir()
    set_policy(tmp_path, "optional")
    (other / "ZTConfiguration.ini").write_bytes((tmp_path / "ZTConfiguration.ini").read_bytes())

    assert log_in(other, PASSWORD) == ("required locked", "refused")


@pytest.mark.parametrize("mode, password", [("Required", PASSWORD), ("required", "")])
def test_a_policy_that_would_protect_nothing_is_not_written(tmp_path, mode, password):
    assert set_policy(tmp_path, mode, password=password, check=False).returncode != 0
    assert not (tmp_path / "ZTConfiguration.ini").exists()


def test_a_protected_key_opens_with_the_printed_modulus(tmp_path):
    maker, key, protected = tmp_path / "maker.pem", tmp_path / "key.pem", tmp_path / "key.protected"
    for path in maker, key:
        subprocess.run(["openssl", "genrsa", "-out", path, "2048"], check=True, capture_output=True)

    modulus = wine.run("corvantis-admin.exe", "protect-key", maker, key, protected).stdout.strip().split("=", 1)[1]

    assert protected.read_text().startswith("-----BEGIN HALVORINE PRIVATE KEY-----")
    assert wine.run("service-probe.exe", "key", modulus, protected).stdout == key.read_text()
