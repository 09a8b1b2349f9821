"""The webcam commands, with the virtual cameras."""
import io
import json

import pytest

from harness.host import MODULE_PREFIX
from harness.images import decoded, listed
from harness.page import Page

MODULE = "VelmaricWebcamx64_19.4.0.0410.dll"
CAMERA, DOCUMENT_CAMERA = "Virtual Camera", "Virtual Document Camera"
BRIGHTNESS, COLOR_MODE, WHITE_BALANCE = 0, 6, 7
ROLL, FOCUS = 2, 6
WHITE, BLACK, GREY = (255, 255, 255), (0, 0, 0), (128, 128, 128)


def script_cameras(host, **script):
    (host.home / "virtual-camera.json").write_text(json.dumps(script))


def outcome(answer):
    return answer.error, answer.result


def capture_events(page):
    return [event.event for event in page.events if event.event.startswith("OnCapture")]


def corners(image):
    """Top left, top right, bottom left. Upright, they are white, black and grey."""
    return [image.getpixel(point) for point in [(4, 4), (image.width - 5, 4), (4, image.height - 5)]]


def near(colors, expected):
    return all(abs(a - b) < 8 for color, other in zip(colors, expected) for a, b in zip(color, other))


class Stream:
    """The live video, as an <img> gets it."""

    def __init__(self, host, page, quality=-1):
        query = f"id={page.id}&index=0&width=-1&height=-1&webcam={quality}&type=6000"
        self.response = host.request("GET", f"{MODULE_PREFIX}/img?{query}", stream=True, headers={"Referer": host.url + "/"})
        self.body = io.BufferedReader(self.response.raw, 1)
        self.response.raw.auto_close = False

    def next_file(self):
        """None at the stream's end."""
        while (line := self.body.readline()) == b"\r\n":
            pass
        if line == b"--kvt-webcam-frame--\r\n":
            assert self.body.read() == b""
            return None
        assert line == b"--kvt-webcam-frame\r\n"
        assert self.body.readline() == b"Content-Type: image/jpeg\r\n"
        size = int(self.body.readline().removeprefix(b"Content-Length: "))
        assert self.body.readline() == b"\r\n"
        return self.body.read(size)

    def __iter__(self):
        return map(decoded, iter(self.next_file, None))


def test_lists_end_with_the_current_value(page):
    getters = ["GetWebcamSourceList", "GetMediaType", "GetResolution", "GetFrameRate"]
    for command, value in [("SetMediaType", "mjpg"), ("SetResolution", "320 x 240"), ("SetFrameRate", 15)]:
        assert page.ok(command, value) is True
        assert outcome(page.call(command, 7)) == (-1034, [False])
    assert [page.call(getter).result for getter in getters] == [
        [CAMERA, DOCUMENT_CAMERA, CAMERA], ["RGB24", "MJPG", "MJPG"],
        ["640 x 480", "320 x 240", "1280 x 720", "320 x 240"], [30, 15, 5, 15]]

    page.ok("SelectWebcam", DOCUMENT_CAMERA.upper())
    assert [page.call(getter).result for getter in getters] == [
        [CAMERA, DOCUMENT_CAMERA, DOCUMENT_CAMERA], ["MJPG", "MJPG"], ["1600 x 1200", "800 x 600", "1600 x 1200"],
        [10, 5, 10]]


def test_properties(page):
    page.ok("SelectWebcam", CAMERA)
    assert page.ok("GetWebcamVideoPropertyMoreSetting", BRIGHTNESS) == {
        "min": -64, "max": 64, "step": 1, "defaultValue": 0, "auto": False}
    assert page.ok("GetWebcamCameraControlMoreSetting", FOCUS) == {
        "min": 0, "max": 250, "step": 5, "defaultValue": 0, "auto": True}
    page.ok("SetWebcamCameraControlPropertySetting", FOCUS, 52, False)
    page.ok("SetWebcamVideoPropertySetting", WHITE_BALANCE, 3000, True)
    assert page.ok("GetWebcamCameraControlSetting", FOCUS) == {"current": 50, "auto": False}
    assert page.ok("GetWebcamVideoPropertySetting", WHITE_BALANCE) == {"current": 3000, "auto": True}

    unread = {"current": 0, "auto": False}
    for command, expected in [
        (("SetWebcamVideoPropertySetting", BRIGHTNESS, 0, True), (-2405, [False])),
        (("SetWebcamVideoPropertySetting", 10, 0, False), (-1033, [False])),
        (("SetWebcamVideoPropertySetting", BRIGHTNESS, 0), (-2202, [False])),
        (("GetWebcamCameraControlSetting", ROLL), (-2400, [unread])),
        (("GetWebcamVideoPropertyMoreSetting",), (-2202, [""])),
        (("GetWebcamVideoPropertyMoreSetting", "hue"), (-2201, [""])),
    ]:
        assert outcome(page.call(*command)) == expected, command
    description = page.call("GetWebcamVideoPropertySetting", COLOR_MODE).json["description"]
    assert description == "The camera cannot adjust its colour mode."

    page.ok("SelectWebcam", DOCUMENT_CAMERA)
    assert outcome(page.call("GetWebcamCameraControlSetting", FOCUS)) == (-2404, [unread])


def test_a_still_enters_the_list_as_the_camera_is_set(page):
    assert outcome(page.call("CaptureImage", [])) == (-2201, [True])
    assert page.ok("CaptureImage", False) is True
    assert capture_events(page) == ["OnCaptureSuccess", "OnCaptureEnd"]

    page.ok("SetResolution", "320 x 240")
    page.ok("SetVideoRotateMode", 1)
    assert page.call("SetVideoRotateMode", 9).error == -1034
    page.ok("SetWebcamVideoPropertySetting", BRIGHTNESS, -50, False)
    page.ok("CaptureImage", False)

    upright, turned = listed(page)
    assert (upright.size, corners(upright)) == ((640, 480), [WHITE, BLACK, GREY])
    assert (turned.size, corners(turned)) == ((240, 320), [(78,) * 3, (205,) * 3, (78,) * 3])


@pytest.mark.parametrize("media_type, stop", [("RGB24", ("PlayVideo", "stop")), ("MJPG", ("StopCapture",))])
def test_the_stream_delivers_moving_frames_and_ends(host, page, media_type, stop):
    page.ok("SetMediaType", media_type)
    stream = Stream(host, page)
    assert stream.response.headers["Content-Type"] == "multipart/x-mixed-replace; boundary=kvt-webcam-frame"
    page.ok("PlayVideo", True)

    frames = [frame for _, frame in zip(range(10), stream)]
    assert len(frames) == 10
    assert all(frame.size == (640, 480) and near(corners(frame), [WHITE, BLACK, GREY]) for frame in frames)
    assert next(frame for frame in stream if frame.tobytes() != frames[0].tobytes())
    page.await_event("OnFrameCaptured")

    assert decoded(page.call("GetImageByIndex", "any", 1, 1, 50).payload).size == (640, 480)
    page.ok("CaptureImage", False)
    assert capture_events(page) == ["OnCaptureSuccess", "OnCaptureEnd"]
    assert near(corners(*listed(page)), [WHITE, BLACK, GREY])

    assert page.ok(*stop) is True
    assert all(frame.size == (640, 480) for frame in stream)
    assert page.await_event("OnVideoStopped").result[1:] == [0, "Successful."]
    assert page.call("GetImageByIndex", "any", 1, 1, 50).error == -1035


def test_a_new_stream_ends_the_old_one_and_the_quality_can_change(host, page):
    def coarseness(frame):
        return sum(frame.quantization[0])

    def next_coarseness(stream, before):
        return next(coarseness(frame) for frame in stream if coarseness(frame) != before)

    page.ok("PlayVideo", "play")
    old = Stream(host, page, quality=95)
    fine = next_coarseness(old, None)
    new = Stream(host, page, quality=50)
    list(old)
    middling = next_coarseness(new, fine)
    page.ok("PlayVideo", "play", 10)
    coarse = next_coarseness(new, middling)
    # The camera's own JPEGs, which only shared memory carries, are passed on as they are.
    page.ok("SetMediaType", "MJPG")
    assert fine < next_coarseness(new, coarse) < middling < coarse


def test_the_states_of_the_video(host, page):
    done, out_of_turn = (0, [True]), (-1011, [False])
    for parameters, expected in [
        (["pause"], out_of_turn), ([False], out_of_turn), (["Play"], (-2201, [False])), ([], (-2202, [False])),
        (["play"], done), (["pause"], done), (["pause"], out_of_turn), ([True], done), (["pause"], done),
        (["stop"], done), (["stop"], out_of_turn),
    ]:
        assert outcome(page.call("PlayVideo", *parameters)) == expected, parameters

    stream = Stream(host, page)
    assert outcome(page.call("PlayVideo", False)) == out_of_turn
    assert not list(stream)


def test_an_unplugged_camera_ends_the_video_and_fails_the_capture(host, page):
    script_cameras(host, unplugAfter=5)
    stream = Stream(host, page)
    page.ok("PlayVideo", "play")
    assert page.await_event("OnVideoStopped").result[1:] == [-2400, "The camera was unplugged."]
    assert len(list(stream)) <= 5

    assert outcome(page.call("PlayVideo", "play")) == (-2400, [False])
    assert outcome(page.call("CaptureImage", False)) == (-2400, [False])
    assert page.await_event("OnCaptureError").result[1:] == [-2400, "The camera was unplugged."]
    assert capture_events(page) == ["OnCaptureError", "OnCaptureEnd"]


def test_cameras_are_looked_for_anew(host, page):
    script_cameras(host, cameras=0)
    for getter in ["GetWebcamSourceList", "GetFrameRate"]:
        assert outcome(page.call(getter)) == (-2406, [])
    script_cameras(host, cameras=1)
    assert page.call("GetWebcamSourceList").result == [CAMERA, CAMERA]


def test_the_gate_guards_every_command(stopped_host):
    stopped_host.configure(EnableWebcamAccess="FALSE")
    with Page(stopped_host.start()) as page:
        page.activate()
        for command in [
            ["GetWebcamSourceList"], ["SelectWebcam", CAMERA], ["GetMediaType"], ["SetMediaType", "MJPG"],
            ["GetResolution"], ["SetResolution", "320 x 240"], ["GetFrameRate"], ["SetFrameRate", 5],
            ["SetVideoRotateMode", 1], ["GetWebcamVideoPropertySetting", 0], ["GetWebcamCameraControlMoreSetting", 0],
            ["SetWebcamVideoPropertySetting", 0, 0, False], ["PlayVideo", "play"], ["CaptureImage", False],
        ]:
            answer = page.call(*command)
            assert answer.error == -2135 and True not in answer.result, command
        assert capture_events(page) == ["OnCaptureError", "OnCaptureEnd"]
        assert page.await_event("OnCaptureError").result[1] == -2135


def test_a_missing_module_is_named_and_another_can_be_chosen(host, page):
    (host.home / MODULE).rename(host.home / "other camera.dll")
    answer = page.call("GetWebcamSourceList")
    assert outcome(answer) == (-2400, [])
    assert answer.json["description"].endswith(f"{MODULE}. The file is missing.")
    assert outcome(page.call("CaptureImage", False)) == (-2400, [False])
    assert capture_events(page) == ["OnCaptureStart", "OnCaptureError", "OnCaptureEnd"]

    assert page.ok("GetAddOnVersion", "webcam", "other camera.dll").startswith("19")
    assert page.ok("GetWebcamSourceList") == CAMERA
