"""The PDF front, through tests/drivers/pdf."""
import itertools
import json

import pytest
from PIL import Image, ImageDraw

from harness import wine


def picture(mode, size=(203, 101)):
    """Unlike each of its turns and mirror images, and with rows that need padding."""
    image = Image.new("RGB", size, "white")
    draw = ImageDraw.Draw(image)
    draw.rectangle((8, 8, 79, 39), fill=(200, 30, 30))
    draw.rectangle((120, 64, 151, 79), fill=(20, 40, 160))
    return image.convert(mode)


class Front:
    def __init__(self, folder):
        self.folder = folder
        self.program = "pdf_driver.exe"
        self.numbers = itertools.count()

    def new_path(self, suffix):
        return self.folder / f"файл{next(self.numbers)}_{suffix}"

    def run_all(self, *requests, env=None):
        """`env` is the driver's environment, which the programs that it starts inherit."""
        path = self.new_path(".json")
        path.write_text(json.dumps(requests, default=wine.windows_path))
        return json.loads(wine.run(self.program, path, env=env).stdout)

    def run(self, operation, code=0, env=None, **request):
        answer, = self.run_all({"do": operation, **request}, env=env)
        assert answer["code"] == code, answer
        return answer

    def bmp(self, image, dpi=100):
        path = self.new_path(".bmp")
        image.save(path, dpi=(dpi, dpi))
        return path

    def write(self, operation, **request):
        """Gives the new PDF's path."""
        path = self.new_path(".pdf")
        self.run(operation, to=path, **request)
        return path

    def save(self, *images, **request):
        return self.write("save", images=[self.bmp(image) for image in images], **request)

    def convert(self, pdf, mode=3, options=None, render=None, **request):
        """The answer, with the pages as "images"."""
        prefix = self.new_path("")
        options = {"convertMode": mode, "renderOptions": render or {}, **(options or {})}
        answer = self.run("convert", pdf=pdf, to=prefix, options=options, **request)
        answer["images"] = [Image.open(f"{prefix}{page['index']}.bmp") for page in answer.get("pages", [])]
        return answer


@pytest.fixture
def front(tmp_path):
    return Front(tmp_path)
