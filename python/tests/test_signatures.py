"""The package's signatures: help() and inspect show those of the stub, an
unknown keyword names the closest one, and warnings point at the caller."""

import ast
import inspect
import pathlib
import pydoc
import warnings

import numpy as np
import pytest

import nelvar

STUB = pathlib.Path(nelvar.__file__).with_name("__init__.pyi")


def stub_callables():
    """(qualified name, ast function) of every public callable of the stub."""
    tree = ast.parse(STUB.read_text())
    for node in tree.body:
        if isinstance(node, ast.FunctionDef):
            yield node.name, node
        elif isinstance(node, ast.ClassDef):
            for item in node.body:
                if isinstance(item, ast.FunctionDef) and not any(
                        isinstance(d, ast.Name) and d.id == "property" for d in item.decorator_list):
                    yield f"{node.name}.{item.name}", item


CALLABLES = dict(stub_callables())


def live(name):
    owner = nelvar
    for part in name.split("."):
        owner = getattr(owner, part)
    return owner


def annotation_of(node):
    """The stub's annotation as the package's object: evaluated among the
    package's own names, or the text of a quoted one."""
    if isinstance(node, ast.Constant):
        return node.value
    return eval(ast.unparse(node), dict(vars(nelvar), Iterable=nelvar.Iterable,
                                        Sequence=nelvar.Sequence, os=nelvar.os))


def test_the_stubs_aliases_are_the_packages():
    aliases = [node for node in ast.parse(STUB.read_text()).body
               if isinstance(node, ast.AnnAssign) and node.value is not None]
    assert len(aliases) == 6
    for alias in aliases:
        assert annotation_of(alias.value) == getattr(nelvar, alias.target.id), alias.target.id


def test_the_stub_names_every_public_callable():
    public = {name for name in nelvar.__all__ if callable(getattr(nelvar, name))
              and not (isinstance(getattr(nelvar, name), type)
                       and issubclass(getattr(nelvar, name), Warning))}
    assert {name.split(".")[0] for name in CALLABLES} >= public - {"ScanTables", "FfsTables", "Check"}
    for name in CALLABLES:
        documented = live(name.removesuffix(".__init__"))
        assert documented.__doc__, name


@pytest.mark.parametrize("name", sorted(CALLABLES))
def test_signature_is_the_stubs(name):
    node = CALLABLES[name]
    signature = inspect.signature(live(name))
    arguments = node.args
    stub_names = [a.arg for a in arguments.args]
    assert list(signature.parameters) == stub_names, name
    defaults = [None] * (len(arguments.args) - len(arguments.defaults)) + arguments.defaults
    for argument, default in zip(arguments.args, defaults):
        parameter = signature.parameters[argument.arg]
        expected = inspect.Parameter.empty if default is None else ast.literal_eval(default)
        assert parameter.default == expected, (name, argument.arg)
        if argument.annotation is not None:
            assert parameter.annotation == annotation_of(argument.annotation), (name, argument.arg)
    assert signature.return_annotation == annotation_of(node.returns), name


def test_help_shows_types_and_defaults():
    text = pydoc.render_doc(nelvar.Run, renderer=pydoc.plaintext)
    assert "density: float = 0.5" in text and "size: int | str | tuple[int, int] = (30, 30)" in text
    assert "Steps the run `steps` times" in text
    assert str(inspect.signature(nelvar.Run)).startswith("(second: int, density: float = 0.5,")
    assert "summary: bool = False" in str(inspect.signature(nelvar.scan))


UNKNOWN = [
    (lambda: nelvar.Run(1, densty=0.3), "unexpected keyword 'densty' (did you mean 'density'?)"),
    (lambda: nelvar.scan(runz=3), "unexpected keyword 'runz' (did you mean 'runs'?)"),
    (lambda: nelvar.Run(1).record(3, evry=2), "unexpected keyword 'evry' (did you mean 'every'?)"),
    (lambda: nelvar.phase({}, onset_time=5), "(did you mean 'onset_times'?)"),
    (lambda: nelvar.check("", colour=1), "unexpected keyword 'colour' (the keywords are report, name)"),
]


@pytest.mark.parametrize("call, message", UNKNOWN)
def test_an_unknown_keyword_names_the_closest(call, message):
    with pytest.raises(TypeError) as raised:
        call()
    assert message in str(raised.value)


def test_errors_of_the_callee_are_its_own():
    with pytest.raises(TypeError, match="missing 1 required positional argument: 'second'"):
        nelvar.Run(density=0.5)
    with pytest.raises(TypeError, match="^steps: expected a whole number"):
        nelvar.Run(1).advance(steps=1.5)


SIZES = [
    # for Run and for scan: the size given, the shape (or None: refused)
    (30, (30, 30)), ((4, 6), (4, 6)), ("4x6", (4, 6)), ("7", (7, 7)), (np.int64(5), (5, 5)),
    ((64, 64, 1), None), ((64,), None), ((4.0, 6), None), (4.5, None),
    ({"rows": 4}, None), (b"4x6", None),
]


@pytest.mark.parametrize("size, shape", SIZES)
def test_size_forms(size, shape):
    if shape is None:
        for call in (lambda: nelvar.Run(1, size=size), lambda: nelvar.scan(size=size, runs=1)):
            with pytest.raises(ValueError) as raised:
                call()
            assert str(raised.value).startswith(f"size: {size!r} is not a size: give N,")
        return
    assert nelvar.Run(1, size=size).shape == shape
    table = nelvar.scan(density=0.3, size=size, runs=1, steps=2)
    assert (table.rows[0], table.cols[0]) == shape


def test_a_list_of_sizes_is_for_scan():
    table = nelvar.scan(density=0.3, size=[8, (3, 5), "2x9"], runs=1, steps=2)
    assert list(zip(table.rows, table.cols)) == [(8, 8), (3, 5), (2, 9)]
    with pytest.raises(ValueError, match=r"^size: \[8, 9\] is not a size"):
        nelvar.Run(1, size=[8, 9])
    with pytest.raises(ValueError, match=r"^size: None is not a size"):
        nelvar.Run(1, size=None)
    with pytest.raises(ValueError, match=r"^size: \(64, 64, 1\) is not a size"):
        nelvar.scan(size=[8, (64, 64, 1)])


def test_warnings_point_at_the_callers_line():
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        nelvar.scan(density=[0.5, 0.5], runs=1, steps=2); line = inspect.currentframe().f_lineno
    assert [(w.filename, w.lineno) for w in caught] == [(__file__, line)]


def test_dir_lists_the_api_alone():
    assert dir(nelvar) == sorted(nelvar.__all__ + ["__version__"])
    assert not {"np", "os", "sys", "warnings", "functools"} & set(dir(nelvar))


@pytest.mark.parametrize("of", ["run", "scan", "committor"])
def test_the_keywords_are_the_field_tables(of):
    """Run's, scan's and committor's keywords, types and defaults are the
    tables' (which the stub test holds the stub to), and each default given
    runs what the program runs without its option."""
    function = {"run": nelvar.Run, "scan": nelvar.scan, "committor": nelvar.committor}[of]
    parameters = inspect.signature(function).parameters
    fields = nelvar._nelvar.fields(of)
    assert [keyword for keyword, *_ in fields] == list(parameters)[:len(fields)]
    for keyword, _, annotation, default, _ in fields:
        expected = ast.literal_eval(default) if default else inspect.Parameter.empty
        assert parameters[keyword].default == expected, keyword
        assert parameters[keyword].annotation == eval(annotation, vars(nelvar)), keyword
    if of == "run":
        return

    def table(given):
        if of == "scan":
            return nelvar._nelvar.scan(given, None, nelvar._warn)[0]
        return nelvar._nelvar.committor(given, None, nelvar._warn)

    base = {keyword: None for keyword, *_ in fields} | dict(steps=3, threads=2)
    if of == "committor":
        base["sizes"] = [12]
    programs = table(base)
    for keyword, _, _, default, _ in fields:
        if default and default != "None":
            given = base | {keyword: ast.literal_eval(default)}
            assert table(given) == programs, keyword
