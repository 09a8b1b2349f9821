"""What docs/openapi.yaml says that a REST route may answer, held against each answer that a test gets."""
import re
from functools import cache
from urllib.parse import urlsplit

import yaml

from .wine import ROOT

METHODS = ("get", "post", "put", "patch", "delete")


@cache
def operations():
    """(pattern of the path, method) to the statuses that the operation lists, or None where it has a default."""
    paths = yaml.safe_load((ROOT / "docs/openapi.yaml").read_text())["paths"]
    described = {}
    for path, item in paths.items():
        pattern = re.compile(re.sub(r"\\\{\w+\\\}", "[^/]+", re.escape(path)) + "$")
        for method in METHODS:
            if operation := item.get(method):
                answers = operation["responses"]
                described[pattern, method.upper()] = None if "default" in answers else {int(s) for s in answers}
    return described


def check_answer(method, url, status):
    """Fails on a status that the route's operation does not list. A path or method that has no operation is answered
    by the errors of the description's introduction, which every route may give."""
    path = urlsplit(url).path
    for (pattern, described_method), statuses in operations().items():
        if described_method == method.upper() and pattern.match(path):
            assert statuses is None or status in statuses, (
                f"{method} {path} answered {status}, which docs/openapi.yaml does not list")
            return
