import pytest

from harness.host import Host, copy_home, lay_home
from harness.page import Page
from harness.rest import Api


@pytest.fixture(scope="session")
def pristine_home(tmp_path_factory):
    return lay_home(tmp_path_factory.mktemp("pristine"))


@pytest.fixture
def stopped_host(pristine_home, tmp_path):
    """A host in a new home, for a test that prepares the home before it calls `start`."""
    host = Host(copy_home(pristine_home, tmp_path / "home"))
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
