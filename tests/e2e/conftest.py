import os
import shutil
import subprocess

import pytest

from harness.host import Host
from harness.page import Page
from harness.rest import Api
from harness.wine import ROOT


@pytest.fixture(scope="session")
def pristine_home(tmp_path_factory):
    home = tmp_path_factory.mktemp("pristine")
    subprocess.run([ROOT / "scripts/lay-home", home], check=True)
    return home


def link_or_copy(source, target):
    """Settings are written to, so each home needs its own."""
    return shutil.copy(source, target) if source.endswith(".ini") else os.link(source, target)


@pytest.fixture
def stopped_host(pristine_home, tmp_path):
    """A host in a new home, for a test that prepares the home before it calls `start`."""
    host = Host(shutil.copytree(pristine_home, tmp_path / "home", copy_function=link_or_copy))
    yield host
    if host.process:
        host.stop()


@pytest.fixture
def host(stopped_host):
    return stopped_host.start()


@pytest.fixture
def page(host):
    """A page that has shaken hands."""
    with Page(host) as page:
        yield page.activate()


@pytest.fixture
def api(host):
    return Api(host)
