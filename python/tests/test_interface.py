"""The interface as editors and scripts see it: the type stubs and the docstrings name
exactly what the module has, with the same parameters."""

import ast
import inspect
import subprocess
import sys
from pathlib import Path

import pytest

import brindor

PACKAGE = Path(brindor.__file__).parent
STUB = ast.parse((PACKAGE / "__init__.pyi").read_text())


def stub_names(body):
    names = {}
    for node in body:
        if isinstance(node, (ast.FunctionDef, ast.ClassDef)):
            names[node.name] = node
        elif isinstance(node, ast.AnnAssign):
            names[node.target.id] = node
    return {n: node for n, node in names.items() if not n.startswith("_") or n == "__len__"}


def parameters(function):
    """(name, default text or None, keyword-only) of each parameter but self."""
    args = function.args
    positional = [a.arg for a in args.args if a.arg != "self"]
    defaults = [None] * (len(positional) - len(args.defaults)) + [
        ast.unparse(d) for d in args.defaults
    ]
    keyword = [
        (a.arg, None if d is None else ast.unparse(d), True)
        for a, d in zip(args.kwonlyargs, args.kw_defaults)
    ]
    return [(n, d, False) for n, d in zip(positional, defaults)] + keyword


def documented(obj):
    """The signature the docstring's first line gives, parsed as Python."""
    first = inspect.getdoc(obj).splitlines()[0]
    return ast.parse(f"def {first}: pass").body[0]


def test_the_stubs_and_markers_are_installed():
    assert (PACKAGE / "__init__.pyi").is_file()
    assert (PACKAGE / "py.typed").is_file()


def test_the_stubs_name_every_public_name_and_no_other():
    module = stub_names(STUB.body)
    assert set(module) == set(brindor.__all__)
    recording = stub_names(module["Recording"].body)
    public = {n for n in dir(brindor.Recording) if not n.startswith("_")} | {"__len__"}
    assert set(recording) == public


@pytest.mark.parametrize(
    "name, obj",
    [
        ("read", brindor.read),
        ("write", brindor.Recording.write),
        ("to_csv", brindor.Recording.to_csv),
        ("to_dataframe", brindor.Recording.to_dataframe),
        ("__len__", brindor.Recording.__len__),
        ("summary", brindor.Recording.summary),
        ("segments", brindor.Recording.segments),
        ("summary_table", brindor.summary_table),
    ],
)
def test_docstring_and_stub_give_the_same_parameters(name, obj):
    module = stub_names(STUB.body)
    stub = module[name] if name in module else stub_names(module["Recording"].body)[name]
    doc = documented(obj)
    assert doc.name == name
    assert parameters(doc) == parameters(stub)


def test_every_public_name_has_a_docstring():
    for name in brindor.__all__:
        obj = getattr(brindor, name)
        if callable(obj):
            assert inspect.getdoc(obj), name
    for name in dir(brindor.Recording):
        if not name.startswith("_"):
            assert inspect.getdoc(getattr(brindor.Recording, name)), name


def test_options_after_the_format_are_keywords_only(fixture_files, tmp_path):
    rec = brindor.read(fixture_files["listed"])
    with pytest.raises(TypeError):
        rec.write(tmp_path / "x", "csv", True)
    rec.write(path=tmp_path / "x", format="rr", full_names=True, patient=False)
    assert (tmp_path / "x").is_file()


@pytest.mark.parametrize(
    "make",
    [
        "brindor.Recording.__new__(brindor.Recording)",
        "brindor.Recording()",
        "object.__new__(brindor.Recording)",
        "type('Sub', (brindor.Recording,), {})()",
    ],
)
def test_a_recording_comes_only_from_read(make):
    # A Recording made any other way would have no beats behind it: refused at once, in a
    # child interpreter, since the fault this guards against killed the interpreter.
    script = (
        "import brindor\n"
        "try:\n"
        f"    r = {make}\n"
        "except TypeError as e:\n"
        "    print('TypeError', e)\n"
        "else:\n"
        "    for use in (len, repr, lambda r: r.rr_ms, lambda r: r.write('/nonexistent/x')):\n"
        "        try:\n"
        "            use(r)\n"
        "        except Exception as e:\n"
        "            print(type(e).__name__, e)\n"
    )
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, timeout=120)
    assert done.returncode == 0, done.stderr.decode()
    assert done.stdout.startswith(b"TypeError"), done.stdout.decode()
