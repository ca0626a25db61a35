# Builds the Python module with the project's own CMake build (python/CMakeLists.txt), so that
# pip's module is made exactly as the README's build makes build/python/.
import os
import pathlib
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

TOP = pathlib.Path(__file__).resolve().parent


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build = pathlib.Path(self.build_temp).resolve() / "cmake"
        target = pathlib.Path(self.get_ext_fullpath(ext.name)).resolve()
        subprocess.run(["cmake", "-S", str(TOP), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release", "-DBUILD_TESTING=OFF",
                        f"-DPython3_EXECUTABLE={sys.executable}"], check=True, stdout=sys.stderr)
        subprocess.run(["cmake", "--build", str(build), "--target", "hopfield_python",
                        "--parallel", str(os.cpu_count() or 1)], check=True, stdout=sys.stderr)
        built = build / "python" / target.name
        target.parent.mkdir(parents=True, exist_ok=True)
        self.copy_file(str(built), str(target))
        self.copy_file(str(TOP / "python" / "hopfield.pyi"), str(target.parent / "hopfield.pyi"))


# One extension module and nothing else: no folder of this tree is a Python package.
setup(ext_modules=[Extension("hopfield", sources=[])], cmdclass={"build_ext": CMakeBuild}, packages=[], py_modules=[])
