#!/usr/bin/env python3
"""Records channels of an Orphy GTS box, shows each row as it comes, then saves
the recording as a CSV file (as `orphy record` writes it) and a plot.

    python record_and_plot.py --port /dev/ttyUSB0 --channels A0,A1,B2 --every 0.5 --for 30 -o discharge

writes discharge.csv and discharge.png. Ctrl-C ends the recording early and
keeps what was recorded. The port may also come from ORPHY_PORT.
"""
import argparse
import sys

import orphy


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--port", help="device path or ComN: (default: ORPHY_PORT)")
    parser.add_argument("--channels", default="A0", help="e.g. A0,A3,B2 (default A0)")
    parser.add_argument("--every", type=float, default=0.5, help="seconds between samples")
    parser.add_argument("--for", dest="duration", type=float, default=10, help="seconds to record")
    parser.add_argument("--format", default="csv", choices=sorted(orphy.FORMATS))
    parser.add_argument("-o", "--output", default="recording", help="file name without extension")
    args = parser.parse_args()

    def show(sample: orphy.Sample) -> None:
        cells = ["—" if v is None else f"{v:.3f}" for v in sample.values]
        print(f"{sample.time:8.2f} s  " + "  ".join(cells), flush=True)

    try:
        with orphy.Box(args.port) as box:
            print("recording " + ", ".join(orphy.channel(c).label for c in args.channels.split(","))
                  + f" every {args.every} s for {args.duration} s from {box.port}")
            rec = box.record(args.channels, every=args.every, duration=args.duration, on_sample=show)
    except orphy.BoxError as error:
        print(f"error: {error}", file=sys.stderr)
        return 1

    print(rec)
    extension = {"csv": "csv", "tsv": "tsv", "csv-semicolon": "csv"}[args.format]
    rec.to_csv(f"{args.output}.{extension}", format=args.format)
    print(f"saved {args.output}.{extension}")
    try:
        print(rec.to_pandas().describe())
        import matplotlib
        matplotlib.use("Agg")
        rec.plot(path=f"{args.output}.png", title=", ".join(rec.columns))
        print(f"saved {args.output}.png")
    except ImportError as error:  # pandas or matplotlib missing: the CSV is saved all the same
        print(error, file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
