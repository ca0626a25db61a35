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
        built = build / "python" / "hopfield" / target.name
        target.parent.mkdir(parents=True, exist_ok=True)
        self.copy_file(str(built), str(target))
        # The examples, so that hopfield.example("letters") works wherever pip installs the package.
        (target.parent / "examples").mkdir(exist_ok=True)
        for example in sorted((TOP / "examples").iterdir()):
            self.copy_file(str(example), str(target.parent / "examples" / example.name))


# One package, python/hopfield: its Python files and stub, and the compiled hopfield._core.
setup(ext_modules=[Extension("hopfield._core", sources=[])], cmdclass={"build_ext": CMakeBuild},
      packages=["hopfield"], package_dir={"hopfield": "python/hopfield"},
      package_data={"hopfield": ["*.pyi", "py.typed"]}, py_modules=[])
