#!/usr/bin/env python3
# Runs a notebook cell by cell, in its own folder, as a reader who opens it would, and fails on the
# first cell that fails. The notebook is kept without outputs: one stored with them fails too.
# usage: run_notebook.py NOTEBOOK [--save EXECUTED]
import os
import pathlib
import sys

import nbclient
import nbformat

os.environ.setdefault("PYDEVD_DISABLE_FILE_VALIDATION", "1")  # the kernel's debugger, not the notebook, would speak
path = pathlib.Path(sys.argv[1]).resolve()
notebook = nbformat.read(path, as_version=4)
stored = [k for k, cell in enumerate(notebook.cells) if cell.cell_type == "code" and (cell.outputs or cell.execution_count)]
if stored:
    sys.exit(f"{path.name}: cells {stored} were stored with their outputs; clear them")
nbclient.NotebookClient(notebook, timeout=600, kernel_name="python3", resources={"metadata": {"path": str(path.parent)}}).execute()
if len(sys.argv) == 4 and sys.argv[2] == "--save":
    nbformat.write(notebook, sys.argv[3])
print(f"{path.name}: {sum(cell.cell_type == 'code' for cell in notebook.cells)} cells ran")
