"""Which Authenticode signatures make a module the maker's."""
import subprocess

from harness import wine

MAKER = "Halvorine Corporation"
SERIAL = "1a2b3c4d5e6f708192a3b4c5d6e7f809"


class Authority:
    """A root certificate that issues code-signing certificates and signs modules with them."""

    def __init__(self, folder):
        self.folder = folder
        folder.mkdir()
        self.tool("openssl req -x509 -newkey rsa:2048 -nodes -keyout root.key -out root.pem -subj", f"/CN={folder.name}")
        self.tool("openssl x509 -in root.pem -outform der -out root.der")
        self.tool("openssl genrsa -out signer.key 2048")
        (folder / "usage.cnf").write_text("extendedKeyUsage=codeSigning\n")

    def tool(self, words, *more):
        subprocess.run([*words.split(), *more], cwd=self.folder, check=True, capture_output=True)

    def sign(self, module, name, subject=MAKER, serial=SERIAL):
        self.tool("openssl req -new -key signer.key -out signer.csr -subj", f"/CN={subject}")
        self.tool("openssl x509 -req -in signer.csr -CA root.pem -CAkey root.key -extfile usage.cnf -out signer.pem"
                  " -set_serial", f"0x{serial}")
        self.tool("osslsigncode sign -certs signer.pem -key signer.key -h sha256", "-in", module, "-out", name)
        return self.folder / name


def test_only_an_intact_trusted_signature_of_the_maker_is_accepted(tmp_path):
    unsigned = wine.BIN / "service-probe.exe"
    trusted = Authority(tmp_path / "trusted")
    genuine = trusted.sign(unsigned, "genuine.dll")

    altered = tmp_path / "altered.dll"
    content = bytearray(genuine.read_bytes())
    content[0x1000] ^= 1
    altered.write_bytes(content)
    empty = tmp_path / "empty.dll"
    empty.touch()

    cases = {
        genuine: "accepted",
        trusted.sign(unsigned, "modul-žluťoučký-模块.dll"): "accepted",
        trusted.sign(unsigned, "upper-case.dll", subject=MAKER.upper()): "accepted",
        trusted.sign(unsigned, "other-name.dll", subject=MAKER + " Ltd"): "refused",
        trusted.sign(unsigned, "other-serial.dll", serial=SERIAL[:-1] + "a"): "refused",
        trusted.sign(unsigned, "shorter-serial.dll", serial=SERIAL[:-2]): "refused",
        Authority(tmp_path / "stranger").sign(unsigned, "untrusted.dll"): "refused",
        altered: "refused",
        unsigned: "refused",
        empty: "refused",
        tmp_path / "missing.dll": "refused",
    }
    verdicts = wine.run("service-probe.exe", "signer", trusted.folder / "root.der", SERIAL.upper(), *cases).stdout.split()
    assert dict(zip(cases, verdicts)) == cases
