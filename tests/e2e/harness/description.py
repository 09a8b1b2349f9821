"""What docs/openapi.yaml says that a REST route may answer, held against each answer that a test gets."""
import json
import re
from fnmatch import fnmatch
from functools import cache
from urllib.parse import urlsplit

import yaml

from .wine import ROOT

METHODS = ("get", "post", "put", "patch", "delete")


@cache
def description():
    return yaml.safe_load((ROOT / "docs/openapi.yaml").read_text())


def resolved(response):
    while "$ref" in response:
        kind, name = response["$ref"].removeprefix("#/components/").split("/")
        response = description()["components"][kind][name]
    return response


@cache
def operations():
    """(pattern of the path, method) to the responses that the operation lists, by status or "default"."""
    described = {}
    for path, item in description()["paths"].items():
        pattern = re.compile(re.sub(r"\\\{\w+\\\}", "[^/]+", re.escape(path)) + "$")
        for method in METHODS:
            if operation := item.get(method):
                described[pattern, method.upper()] = {str(status): resolved(response)
                                                      for status, response in operation["responses"].items()}
    return described


def is_json(body):
    try:
        json.loads(body)
        return True
    except ValueError:
        return False


def check_form(answer, response, where):
    """A 204 has neither type nor body, a JSON type comes with JSON, and a response that declares its content comes in
    one of the declared types. The host itself refuses a page that it does not admit, and a request that it cannot read,
    in plain text, with the status's name, on any route."""
    kind = answer.headers.get("Content-Type", "").split(";")[0].strip()
    where = f"{where} as {kind or 'no type'}: {answer.content[:100]!r}"
    if answer.status_code == 204:
        assert not kind and not answer.content, where
    if kind == "application/json":
        assert is_json(answer.content), where
    if (kind, answer.text) == ("text/plain", answer.reason):
        return
    if declared := response.get("content"):
        assert any(fnmatch(kind, pattern) for pattern in declared), f"{where}, where the description has {[*declared]}"


def check_answer(method, url, answer):
    """Fails on a status that the route's operation does not list, and on an answer in another form than the one
    described. A path or method that has no operation is answered by the errors of the description's introduction,
    which every route may give."""
    path = urlsplit(url).path
    for (pattern, described_method), responses in operations().items():
        if described_method == method.upper() and pattern.match(path):
            where = f"{method} {path} answered {answer.status_code}"
            response = responses.get(str(answer.status_code), responses.get("default"))
            assert response is not None, f"{where}, which docs/openapi.yaml does not list"
            check_form(answer, response, where)
            return
