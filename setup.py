"""setuptools' side of the build: the extension is the project's CMake
target nelvar_python, configured for the interpreter running this build, and
the package is the folder CMake lays out beside it (the Python layer, the
stub, py.typed and the compiled _nelvar)."""

import os
import pathlib
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = pathlib.Path(__file__).resolve().parent


def version():
    text = (ROOT / "CMakeLists.txt").read_text()
    return re.search(r"project\(nelvar VERSION (\S+)", text).group(1)


class CMakeBuild(build_ext):
    """Builds nelvar_python and its stub with CMake, without the tests, and copies the
    package."""

    def build_extension(self, ext):
        build = pathlib.Path(self.build_temp).resolve() / "cmake"
        subprocess.run(["cmake", "-S", str(ROOT), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
                        "-DBUILD_TESTING=OFF", "-DNELVAR_PLAYGROUND=OFF",
                        f"-DPython_EXECUTABLE={sys.executable}"], check=True)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(os.cpu_count() or 1)
        subprocess.run(["cmake", "--build", str(build), "--target", "nelvar_python",
                        "nelvar_python_stub", "-j", jobs],
                       check=True)
        built = build / "python" / "nelvar"
        if not (built / "__init__.py").exists():
            sys.exit("nelvar: CMake left out the Python module (see its configure lines above): "
                     "it needs pybind11-dev, python3-dev and python3-numpy")
        # The compiled part where setuptools expects it, the rest of the package beside it.
        target = pathlib.Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        for item in built.iterdir():
            shutil.copy2(item, target.parent / (target.name if item.name.startswith("_nelvar")
                                                else item.name))


setup(
    version=version(),
    packages=["nelvar"],
    package_dir={"": "python"},
    package_data={"nelvar": ["__init__.pyi", "py.typed"]},
    ext_modules=[Extension("nelvar._nelvar", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    zip_safe=False,
    # Apart from the build folder of the README's CMake lines.
    options={"build": {"build_base": "build-python"}, "egg_info": {"egg_base": "build-python"}},
)
