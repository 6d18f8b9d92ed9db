import orphy
with orphy.Box() as box:  # the port named by ORPHY_PORT, or Box("/dev/ttyUSB0")
    rec = box.record(["A0", "A1"], every=0.5, duration=5)
print(rec.to_pandas())
rec.to_csv("run.csv"); rec.plot(path="run.png")
