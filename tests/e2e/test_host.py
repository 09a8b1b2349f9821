"""The host by itself, in front of a library that only echoes."""
import json
import shutil
import socket
import time
from pathlib import Path
from contextlib import ExitStack
from concurrent.futures import ThreadPoolExecutor

import pytest
import websockets

from harness.host import Host
from harness.page import Socket, binary_frame
from harness.crowd import (KEY, PAGE, UPGRADE, content_length, host_threads, idle_crowd, is_closed, is_open, read_exactly,
                           read_head, talking_crowd)
from harness.wine import BIN, PATIENCE, run, wait_until

ORIGIN_SHARE = 512  # a quarter of the host's connections


@pytest.fixture(scope="module")
def echo_home(tmp_path_factory):
    home = tmp_path_factory.mktemp("echo")
    shutil.copy(BIN / "corvantis-host.exe", home)
    shutil.copy(BIN / "doubles/echo/CorvantisCtrlx64.dll", home)
    (home / "pages").mkdir()
    (home / "pages/index.html").write_text("the page")
    (home / "secret.html").write_text("secret")
    return home


def serving(echo_home, *options):
    host = Host(echo_home).start(*options)
    yield host
    host.stop()


@pytest.fixture(scope="module")
def host(echo_home):
    yield from serving(echo_home, "--allow-origin", "https://friend.example")


def raw_response(host, request):
    with socket.create_connection(("127.0.0.1", host.port), PATIENCE) as connection:
        connection.sendall(request)
        return connection.makefile("rb").read()


@pytest.mark.parametrize("headers, status", [
    ({}, 200),
    ({"Origin": "https://friend.example"}, 200),
    ({"Referer": "https://friend.example/a?b", "Sec-Fetch-Site": "cross-site"}, 200),
    ({"Sec-Fetch-Site": "same-origin"}, 200),
    ({"Host": "localhost:1", "Origin": "http://localhost:1"}, 200),
    ({"Origin": "https://friend.example.evil.example"}, 403),
    ({"Origin": "null"}, 403),
    ({"Origin": "http://127.0.0.1:1"}, 403),
    ({"Referer": "https://evil.example/https://friend.example"}, 403),
    ({"Sec-Fetch-Site": "cross-site"}, 403),
    ({"Sec-Fetch-Site": "same-site"}, 403),
    ({"Host": "evil.example", "Origin": "http://evil.example"}, 403),
    ({"Host": "127.0.0.1.evil.example"}, 403),
])
def test_admission(host, headers, status):
    assert host.request("GET", "/echo/x", headers=headers).status_code == status


def test_a_foreign_page_gets_no_web_socket(host):
    with pytest.raises(websockets.InvalidStatusCode, match="403"):
        Socket(host, "https://evil.example")


def test_preflight(host):
    response = host.request("OPTIONS", "/api/server", headers={
        "Origin": "https://friend.example", "Access-Control-Request-Headers": "kvt-api-key"})
    assert response.status_code == 204
    assert response.headers["Access-Control-Allow-Origin"] == "https://friend.example"
    assert response.headers["Access-Control-Allow-Headers"] == "kvt-api-key"


def test_routes(host):
    assert host.request("GET", "/").text == "the page"
    assert host.request("POST", "/kvt/echo/f/", data="body").text == "/kvt/echo/f/\nbody"
    text, content = host.request("POST", "/api/server/version", json={}).text.split("\n")
    assert json.loads(text)[:2] == ["/api/server/version", 1] and len(json.loads(text)) == 5
    assert json.loads(content)[0]["content"] == "{}"


@pytest.mark.parametrize("head, body, status", [
    (b"nonsense", b"", 400),
    (b"GET [1] HTTP/1.1", b"", 400),
    (b"GET /..\\secret.html HTTP/1.1", b"", 404),
    (b"GET /../secret.html HTTP/1.1", b"", 404),
    (b"TRACE /api/server HTTP/1.1", b"", 405),
    (b"GET / HTTP/1.1\r\nX: " + b"x" * 100_000, b"", 431),
    (b"POST /api/x HTTP/1.1\r\nContent-Length: 999999999999", b"", 413),
    (b"POST /api/x HTTP/1.1\r\nTransfer-Encoding: chunked", b"zz\r\n", 400),
    (b"POST /echo/f/ HTTP/1.1\r\nContent-Length: 3", b"a\0b", 400),
], ids=lambda value: str(value)[:30])
def test_refusals(host, head, body, status):
    response = raw_response(host, head + b"\r\nHost: localhost\r\nConnection: close\r\n\r\n" + body)
    assert response.split()[1] == str(status).encode()


@pytest.mark.parametrize("request_, status", [
    (b"POST /echo/f/ HTTP/1.1\r\nHost: localhost\r\nTransfer-Encoding: xchunked\r\n\r\n", 501),
    (b"POST /echo/f/ HTTP/1.1\r\nHost: localhost\r\nTransfer-Encoding: chunked, identity\r\n\r\n", 501),
    (b"POST /echo/f/ HTTP/1.1\r\nHost: localhost\r\nTransfer-Encoding: gzip\r\nContent-Length: 0\r\n\r\n", 501),
    (b"POST /echo/f/ HTTP/1.1\r\nHost: localhost\r\nTransfer-Encoding: chunked, chunked\r\n\r\n0\r\n\r\n", 400),
    (b"GET /echo/x HTTP/1.1\r\nHost: localhost\r\nHost: evil.example\r\n\r\n", 400),
    (UPGRADE + KEY + b"Host: evil.example\r\n\r\n", 400),
    (b"GET /echo/x HTTP/1.1\r\nHost: localhost\r\nOrigin: https://friend.example\r\nOrigin: https://evil.example\r\n"
     b"\r\n", 400),
    (b"GET /echo/x HTTP/1.1\r\nHost: localhost\r\nReferer: https://friend.example/\r\nReferer: https://evil.example/"
     b"\r\n\r\n", 400),
    (UPGRADE + KEY + b"Origin: http://localhost\r\nOrigin: https://evil.example\r\n\r\n", 400),
    (UPGRADE + b"\r\n", 400),
    (UPGRADE + b"Sec-WebSocket-Key:\r\n\r\n", 400),
    (UPGRADE + b"Sec-WebSocket-Key:  \t \r\n\r\n", 400),
    (UPGRADE + KEY + b"Sec-WebSocket-Key: AAAAAAAAAAAAAAAAAAAAAA==\r\n\r\n", 400),
    (UPGRADE + KEY + b"Sec-WebSocket-Version: 8\r\n\r\n", 400),
    (UPGRADE + b"Sec-WebSocket-Key: x\r\n\r\n", 400),
    (UPGRADE + b"Sec-WebSocket-Key: AAAAAAAAAAAAAAAAAAAA\r\n\r\n", 400),  # 15 bytes
    (UPGRADE + b"Sec-WebSocket-Key: AAAAAAAAAAAAAAAAAAAAAB==\r\n\r\n", 400),  # bits beyond the 16th byte
], ids=["unknown coding", "chunked then another", "gzip", "chunked twice", "two hosts", "two hosts upgrading",
        "two origins", "two referers", "two origins upgrading", "no key", "empty key", "blank key", "two keys",
        "two versions", "short key", "key of 15 bytes", "key of more than 16 bytes"])
def test_ambiguous_framing_is_refused_and_the_connection_closed(host, request_, status):
    """What follows such a head would otherwise be taken for a request of its own, which a proxy never saw. A request
    that names its page twice, or an upgrade with two keys or versions, leaves it to the reader which one counts."""
    smuggled = b"GET /echo/smuggled HTTP/1.1\r\nHost: localhost\r\n\r\n"
    response = raw_response(host, request_ + smuggled)
    assert response.split()[1] == str(status).encode()
    assert response.count(b"HTTP/1.1 ") == 1 and b"smuggled" not in response


def test_a_sound_upgrade_by_hand_is_accepted(host):
    with socket.create_connection(("127.0.0.1", host.port), PATIENCE) as connection:
        connection.sendall(UPGRADE + KEY + b"\r\n")
        assert connection.recv(4096).startswith(b"HTTP/1.1 101 ")


def test_an_idle_crowd_holds_up_no_one_and_is_closed_in_time(host):
    """The crowd waits for the system and not on threads of the host, and is closed once it has been idle too long."""
    before = host_threads(host)
    with idle_crowd(host, 512) as crowd:
        assert host.request("GET", "/echo/new").text == "/echo/new\n"
        with Socket(host) as page:
            page.send("new")
            assert page.receive() == "new"
        assert is_open(crowd), "the crowd was closed before the new client was answered"
        wait_until(lambda: host_threads(host) <= before + 2)

        for connection in crowd:
            connection.settimeout(PATIENCE)
            assert is_closed(connection)


def test_one_origin_cannot_take_every_connection(echo_home):
    """A page may keep its sockets open for hours. Beyond its share it is refused at once, and the others are served.
    The host is its own, for a socket that another test has just closed holds its slot until the host has let it go."""
    friend = "https://friend.example"
    host = Host(echo_home).start("--allow-origin", friend)
    try:
        with idle_crowd(host, ORIGIN_SHARE, origin=friend) as crowd:
            for request_ in UPGRADE + KEY, PAGE:
                response = raw_response(host, request_ + f"Origin: {friend}\r\n\r\n".encode())
                assert response.startswith(b"HTTP/1.1 503 ")
            assert host.request("GET", "/echo/new").text == "/echo/new\n"
            for origin in None, host.url:
                with Socket(host, origin) as page:
                    page.send("new")
                    assert page.receive() == "new"
            assert is_open(crowd), "the crowd was closed before the others were answered"

            crowd.pop().close()
            wait_until(lambda: is_admitted(host, friend))
    finally:
        host.stop()


def test_four_crowds_leave_room_for_a_newcomer_and_the_host_s_own_page(echo_home):
    """Three pages and the clients without one each bring more sockets than their share, and hold what they are given.
    A fifth page and the host's own are still upgraded, and a further client of a crowd is refused, while every socket
    of the crowds stays open: the room was left for them, and not made by closing one or waited for."""
    pages = [f"https://{name}.example" for name in ("a", "b", "c", "e")]
    host = Host(echo_home).start(*(option for page in pages for option in ("--allow-origin", page)))
    try:
        with ExitStack() as crowds:
            held = [crowds.enter_context(talking_crowd(host, 600, origin)) for origin in [*pages[:3], None]]
            assert [*map(len, held)] == [512, 512, 341, 227]  # a quarter of all, and a third of what those before left
            everyone = [connection for crowd in held for connection in crowd]
            for origin in pages[3], host.url:
                with Socket(host, origin) as page:
                    page.send("new")
                    assert page.receive() == "new"
                assert is_open(everyone), f"a crowd lost a socket before {origin} was served"
            assert raw_response(host, UPGRADE + KEY + b"\r\n").startswith(b"HTTP/1.1 503 ")
            assert is_open(everyone), "a crowd lost a socket before the newcomer was refused"
    finally:
        host.stop()


def is_admitted(host, origin):
    try:
        Socket(host, origin).close()
        return True
    except websockets.InvalidStatusCode as refusal:
        assert refusal.status_code == 503
        return False


def test_a_page_whose_calls_all_block_holds_up_no_other_page(host):
    """Calls into the library run on threads that the origins share: one page cannot take them all."""
    blocked = [Socket(host, "https://friend.example") for _ in range(40)]
    try:
        for connection in blocked:
            connection.send("block")
        with Socket(host) as other:
            other.send("other")
            assert other.receive() == "other"
            for _ in blocked:
                other.send("release")
                assert other.receive() == "release"
        for connection in blocked:
            connection.send("after")
            assert (connection.receive(), connection.receive()) == ("blocked", "after")
    finally:
        for connection in blocked:
            connection.close()


def test_a_request_that_the_library_never_answers_times_out(echo_home):
    impatient = Host(echo_home).start("--answer-timeout", "1")
    try:
        assert impatient.request("GET", "/echo/silence").status_code == 504
    finally:
        impatient.stop()


def test_a_browser_is_not_left_to_guess_that_a_reply_is_a_page(host):
    """It would run a local file's scripts with the rights of the host's own pages."""
    assert host.request("GET", "/echo/x").headers["X-Content-Type-Options"] == "nosniff"


def test_a_second_host_leaves_the_files_of_the_first_alone(host):
    part = host.home / "request-parts/unread"
    part.parent.mkdir(exist_ok=True)
    part.touch()
    second = run(host.home / "corvantis-host.exe", "--port", host.port, check=False)
    assert (second.returncode, second.stderr) == (
        1, f"corvantis-host: port {host.port} is in use; choose another with --port N\n")
    assert part.exists()


HOST_USAGE = ("usage: corvantis-host [--port N] [--allow-origin ORIGIN]... [--answer-timeout SECONDS] "
              "[--stall-timeout SECONDS]\n")
NO_ORIGIN = "--allow-origin takes an origin such as https://example.com, not '{}'"


@pytest.mark.parametrize("options, error", [
    *[(["--allow-origin", origin], NO_ORIGIN.format(origin))
      for origin in ["http://a.test:99999", "http://a.test:0", "http://a.test:abc", "http://a.test:", "http://user:pw@a.test",
                     "http://user@a.test", "https://a.test/app", "https://a.test?x", "a.test", "://a.test", "null", ""]],
    (["--port", "65536"], "--port takes a number from 0 to 65535, not '65536'"),
    (["--stall-timeout", "0"], "--stall-timeout takes a number of seconds from 1 to 65535, not '0'"),
    (["--allow-origin"], "--allow-origin needs a value"),
    (["--verbose", "1"], "unknown option '--verbose'"),
])
def test_a_wrong_option_is_told_with_the_usage_before_anything_starts(echo_home, options, error):
    wrong = run(echo_home / "corvantis-host.exe", "--port", "0", "--allow-origin", "http://[::1]:8080/", *options,
                check=False)
    assert (wrong.returncode, wrong.stdout, wrong.stderr) == (2, "", f"corvantis-host: {error}\n{HOST_USAGE}")


def test_a_second_reply_does_not_answer_the_next_request(host):
    assert host.request("GET", "/echo/twice").text == "first"
    assert host.request("GET", "/echo/next").text == "/echo/next\n"


def test_stream(host):
    assert host.request("GET", "/echo/stream").content == b"--b\r\n\r\none\r\n--b\r\n\r\ntwo\r\n--b--\r\n"


def test_frames(host):
    with Socket(host) as connection:
        assert connection.subprotocol == "kvt_command"
        frames = ["é", binary_frame("{}", bytes(range(256)) * 100_000), *map(str, range(50))]
        for frame in frames:
            connection.send(frame)
        assert all(connection.receive() == frame for frame in frames)

        connection.send(b"\xff\xff\xff\xff{}")
        with pytest.raises(websockets.ConnectionClosed):
            connection.receive()


def is_established_at_the_host(host, port):
    """Whether the host's end of the connection from `port` is open, as the system tells it: a peer that reads
    nothing sees no end that the host has made."""
    for line in Path("/proc/net/tcp").read_text().splitlines()[1:]:
        local, remote, state = line.split()[1:4]
        if int(local.split(":")[1], 16) == host.port and int(remote.split(":")[1], 16) == port:
            return state == "01"
    return False


@pytest.fixture(scope="module")
def hasty_host(echo_home):
    yield from serving(echo_home, "--stall-timeout", "2")


def test_a_web_socket_that_takes_nothing_of_its_messages_for_the_stall_timeout_is_ended(hasty_host):
    """With what waits for it. Each of its echoes is far more than the system's buffers hold: the page reads as it
    sends, and the host reads its next message only once the last echo has been written."""
    with Socket(hasty_host) as connection:
        for _ in range(4):
            connection.send(binary_frame("{}", bytes(32 << 20)))
        port = connection.local_port
        wait_until(lambda: not is_established_at_the_host(hasty_host, port))


def test_a_body_is_read_for_as_long_as_it_keeps_coming_and_given_up_once_it_stops(hasty_host):
    """The bound counts from the last bytes that came."""
    pieces = 40  # over four bounds
    with socket.create_connection(("127.0.0.1", hasty_host.port), PATIENCE) as steady:
        steady.sendall(f"POST /kvt/echo/f/ HTTP/1.1\r\nHost: localhost\r\nContent-Length: {pieces}\r\n\r\n".encode())
        for _ in range(pieces):
            time.sleep(0.2)
            steady.sendall(b"x")
        head = read_head(steady)
        assert head.split()[1] == b"200"
        assert read_exactly(steady, content_length(head)) == b"/kvt/echo/f/\n" + b"x" * pieces

    with socket.create_connection(("127.0.0.1", hasty_host.port), PATIENCE) as stopped:
        stopped.sendall(b"POST /kvt/echo/f/ HTTP/1.1\r\nHost: localhost\r\nContent-Length: 2\r\n\r\nx")
        assert is_closed(stopped)


def test_a_slow_call_holds_up_no_other_connection(host):
    with Socket(host) as slow, Socket(host) as other:
        slow.send("block")
        other.send("release")
        assert (other.receive(), slow.receive()) == ("release", "blocked")


def test_the_library_hears_of_a_socket_s_end_before_its_handle_is_free(host):
    with Socket(host) as watched:
        watched.send("watch")
        watched.receive()
    assert host.request("GET", "/echo/closed").text == "open"


def test_a_socket_s_end_waits_for_no_call_of_another_connection(echo_home):
    """Blocked calls of both origins, the closing page's own among them, hold every thread that calls the library."""
    host = Host(echo_home).start("--allow-origin", "https://friend.example")
    blocked = []
    try:
        with ThreadPoolExecutor(1) as asking:
            watched = Socket(host, "https://friend.example")
            watched.send("watch")
            watched.receive()
            closed = asking.submit(host.request, "GET", "/echo/closed", headers={"Origin": "https://friend.example"})
            blocked = [Socket(host, origin) for origin in [None] * 32 + ["https://friend.example"] * 31]
            for connection in blocked:
                connection.send("block")
            assert all(connection.receive() == "blocked" for connection in blocked)

            watched.close()
            assert closed.result(PATIENCE).text == "open"
            with Socket(host, "https://friend.example") as releasing:
                for _ in blocked:
                    releasing.send("release")
                    assert releasing.receive() == "release"
    finally:
        host.stop()
        for connection in blocked:
            connection.close()


def test_stopping_ends_open_connections(echo_home):
    host = Host(echo_home).start()
    with Socket(host) as connection:
        host.stop()
        with pytest.raises(websockets.ConnectionClosed):
            connection.receive()
