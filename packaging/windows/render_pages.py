"""Renders README.md and the pages of docs/ it links into the Windows folder.

    render_pages.py SOURCE_ROOT STAGE

README.html lands in STAGE, the pages in STAGE/docs; links between pages
lead to their .html, images are copied beside them. A page a link names but
that does not exist stops the package: a user must not meet a dead link.
"""
import html
import re
import shutil
import sys
from pathlib import Path

import markdown

LINK = re.compile(r"\]\(([^)#\s]+)(#[^)\s]*)?\)")


def render(source: Path, target: Path, title: str) -> None:
    text = source.read_text(encoding="utf-8")
    # Markdown links to pages become links to their HTML.
    text = LINK.sub(lambda m: "](" + re.sub(r"\.md$", ".html", m.group(1)) + (m.group(2) or "") + ")", text)
    body = markdown.markdown(text, extensions=["tables", "fenced_code"], output_format="html")
    target.parent.mkdir(parents=True, exist_ok=True)
    target.write_text(
        "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
        f"<title>{html.escape(title)}</title>"
        "<style>body{font-family:sans-serif;max-width:50em;margin:2em auto;padding:0 1em;line-height:1.45}"
        "pre,code{background:#f4f4f4}pre{padding:.6em;overflow:auto}"
        "table{border-collapse:collapse}td,th{border:1px solid #ccc;padding:.2em .5em}</style>"
        f"</head><body>\n{body}\n</body></html>\n", encoding="utf-8")


def linked(source: Path):
    for match in LINK.finditer(source.read_text(encoding="utf-8")):
        target = match.group(1)
        if "://" in target or target.startswith("mailto:"):
            continue
        yield (source.parent / target).resolve()


def main() -> int:
    root, stage = Path(sys.argv[1]).resolve(), Path(sys.argv[2]).resolve()
    pages, todo = {}, [root / "README.md"]
    while todo:
        page = todo.pop()
        if page in pages:
            continue
        if not page.is_file():
            print(f"render_pages: {page} is linked but missing", file=sys.stderr)
            return 1
        pages[page] = stage / page.relative_to(root)
        for target in linked(page):
            if target.suffix == ".md":
                todo.append(target)
            elif target.is_file():
                (stage / target.relative_to(root)).parent.mkdir(parents=True, exist_ok=True)
                shutil.copyfile(target, stage / target.relative_to(root))
            elif target.is_relative_to(root):
                print(f"render_pages: {target} is linked from {page} but missing", file=sys.stderr)
                return 1
    for source, target in pages.items():
        first = next((line.lstrip("# ").strip() for line in source.read_text(encoding="utf-8").splitlines()
                      if line.startswith("#")), source.stem)
        render(source, target.with_suffix(".html"), first)
    return 0


if __name__ == "__main__":
    sys.exit(main())
