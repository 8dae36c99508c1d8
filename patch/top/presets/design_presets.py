#!/usr/bin/env python3
"""Writes factory_presets.json from the rule table below. Deterministic; run it after editing the rules."""

import json
import re
from pathlib import Path

KEYS = ["Azimuth", "Bypass", "Contour_Std", "Decay", "Elevation", "Highcut_Std", "Lowcut_Std",
        "Mid-freq_Std", "Mid-gain_Std", "Mod_Std", "Predelay_Std", "Size_Std", "Sphere_Std", "Style_Std", "Width"]

# Short field names used in the tables below.
FIELDS = {"sphere": "Sphere_Std", "contour": "Contour_Std", "decay": "Decay", "style": "Style_Std",
          "size": "Size_Std", "pre": "Predelay_Std", "az": "Azimuth", "el": "Elevation", "width": "Width",
          "mod": "Mod_Std", "low": "Lowcut_Std", "high": "Highcut_Std", "midf": "Mid-freq_Std", "midg": "Mid-gain_Std"}

DEFAULT = dict(sphere=1, contour=1, decay=50, style=0, size=50, pre=0, az=0, el=0, width=100, mod=1,
               low=20, high=20000, midf=2550, midg=0)

# The six presets whose values are given; they are written as they are and skip the rules.
GIVEN = {
    "Factory/Default": DEFAULT,
    "Factory/Ambience/Ultra Close": dict(sphere=2, contour=2, decay=0, style=50, size=0, pre=0, az=0, el=10,
                                         width=100, mod=0, low=75, high=15000, midf=100, midg=-12),
    "Factory/Hall/Golden Hall": dict(sphere=3, contour=3, decay=55, style=-25, size=75, pre=0, az=0, el=0,
                                     width=100, mod=0, low=50, high=5000, midf=550, midg=-3),
    "Factory/Special/Infinite Tank Front": dict(sphere=2, contour=1, decay=100, style=50, size=70, pre=10, az=0,
                                                el=0, width=30, mod=1, low=20, high=20000, midf=10000, midg=4.5),
    "Artists/Artist 2/A2 - All Max": dict(sphere=3, contour=3, decay=100, style=0, size=100, pre=500, az=0, el=0,
                                          width=100, mod=0, low=20, high=20000, midf=2550, midg=0),
    "Artists/Artist 2/A2 - All Min": dict(sphere=0, contour=0, decay=0, style=-50, size=0, pre=0, az=0, el=0,
                                          width=100, mod=0, low=20, high=20000, midf=2550, midg=0),
}

# Character of each kind of space: the base every preset of that kind starts from.
KIND = {
    "Ambience": dict(sphere=2, contour=2, decay=15, style=30, size=12, pre=0, width=90, mod=0,
                     low=60, high=16000, midf=1200, midg=-3),
    "Room": dict(sphere=1, contour=1, decay=30, style=15, size=40, pre=4, width=80, mod=0,
                 low=60, high=14000, midf=900, midg=-2),
    "Hall": dict(sphere=3, contour=2, decay=62, style=-20, size=70, pre=24, width=90, mod=1,
                 low=40, high=9000, midf=600, midg=-1.5),
    "Plate": dict(sphere=2, contour=1, decay=55, style=35, size=45, pre=10, width=85, mod=1,
                  low=120, high=12000, midf=3000, midg=1.5),
    "Chamber": dict(sphere=2, contour=2, decay=45, style=0, size=55, pre=8, width=75, mod=0,
                    low=80, high=11000, midf=1500, midg=0),
    "Church": dict(sphere=3, contour=3, decay=78, style=-30, size=80, pre=30, width=90, mod=1,
                   low=60, high=7000, midf=400, midg=-2),
}

# Families: the part of a name before its size, position and tone words, with the kind it belongs to
# and what sets it apart from the kind's base.
FAMILY = {
    "Clear & Short": ("Ambience", dict(decay=8, size=18, style=40, low=100, high=18000, midf=3500, midg=1)),
    "Deep Ambience": ("Ambience", dict(decay=30, size=30, style=10, contour=3, high=12000, midf=300, midg=2)),
    "Room One": ("Room", dict()),
    "Dense Room": ("Room", dict(contour=3, style=-10, decay=38, midf=500, midg=1)),
    "Small Room": ("Room", dict()),
    "Medium Room": ("Room", dict(sphere=2)),
    "Large Room": ("Room", dict(sphere=2, contour=2)),
    "Big Bright Studio": ("Room", dict(sphere=2, pre=8)),
    "Small Hall": ("Hall", dict(contour=1)),
    "Small Concert Hall": ("Hall", dict(contour=3, style=-15, pre=15, low=30, high=12000)),
    "Medium Hall": ("Hall", dict()),
    "Large Hall": ("Hall", dict(contour=3)),
    "Studio Plate": ("Plate", dict()),
    "Plate": ("Plate", dict(decay=58, size=50)),
    "Huge Clean Plate": ("Plate", dict(mod=0, midg=0, low=60, high=18000)),
    "Oldschool Chamber": ("Chamber", dict(contour=3, high=8000, midf=800, midg=2.5, mod=0)),
    "Marble Chamber": ("Chamber", dict(style=12, decay=52, high=16000, midf=4000, midg=1.5)),
    "Chamber": ("Chamber", dict(decay=48, size=60)),
    "Small Church": ("Church", dict(decay=70)),
    "Big Church": ("Church", dict(decay=82, pre=45)),
    "Infinite Tank": ("Plate", dict(sphere=2, contour=1, decay=100, style=50, size=70, pre=10, width=30, mod=1,
                                    low=20, high=20000, midf=10000, midg=4.5)),
    "Space Feel": ("Hall", dict(sphere=3, contour=3, decay=85, style=-12, size=90, pre=60, low=50, high=11000,
                                midf=5000, midg=2)),
    "Robot Head": ("Room", dict(sphere=0, contour=0, decay=25, style=25, size=5, pre=0, width=40, mod=1,
                                low=300, high=8000, midf=1800, midg=9)),
    "Chaos Drone": ("Hall", dict(sphere=3, contour=3, decay=100, style=-50, size=100, pre=250, low=40,
                                 high=6000, midf=250, midg=6)),
    "Snare": ("Room", dict(decay=35, size=40, style=25, pre=5, low=200, high=16000, midf=4000, midg=2)),
    "90's Rock Kick": ("Room", dict(sphere=2, contour=3, decay=20, size=30, style=5, low=40, high=6000,
                                    midf=120, midg=4)),
    "Guitar Hall": ("Hall", dict(low=150, high=10000, midf=2000, midg=1)),
    "Piano Concert": ("Hall", dict(decay=60, size=75, style=-15, pre=20, low=40, high=14000, midf=350,
                                   midg=-1)),
    "Sax Vibe": ("Chamber", dict(decay=45, size=50, style=5, pre=25, midf=1200, midg=1.5, mod=1)),
    "Analog Strings": ("Hall", dict(decay=70, size=75, style=-10, pre=30, high=11000, midf=700)),
    "Synth Space": ("Hall", dict(decay=85, size=90, style=-5, pre=80, low=80, high=15000, midf=6000, midg=2)),
    "Vocal Plate": ("Plate", dict(pre=40, low=150, midf=2500, midg=1)),
    "Vocal Classic": ("Hall", dict(decay=55, size=60, style=-10, pre=60, low=100, high=12000, midf=3000,
                                   midg=1)),
    "Vocal Lush": ("Hall", dict(decay=70, size=72, style=-12, pre=50, low=90, high=13000, midf=2800, midg=2)),
    "Rich Vocals": ("Chamber", dict(decay=55, size=58, style=8, pre=35, contour=3, low=110, midf=2200,
                                    midg=2)),
}

# Presets that are one of a kind: only their own values, over the base of a kind.
SINGLE = {
    "A1 - Handpan Long": ("Hall", dict(decay=82, size=80, style=-15, pre=35, low=60, high=14000, midf=900, midg=1)),
    "A1 - Handpan Short": ("Room", dict(decay=22, size=35, style=20, pre=12, low=60, high=15000, midf=900, midg=1)),
    "A1 - Jazz Live": ("Room", dict(sphere=2, contour=2, decay=40, size=55, style=5, pre=15, low=50, high=11000,
                                    midf=700, midg=-1)),
    "A1 - Vocal Spread": ("Plate", dict(decay=50, size=55, pre=45, width=100, low=150, midf=3200, midg=1)),
    "A2 - All Maxmax": ("Hall", dict(sphere=3, contour=3, decay=100, style=50, size=100, pre=500, width=100, mod=1,
                                     low=20, high=20000, midf=10000, midg=18)),
    "A2 - All Minmin": ("Room", dict(sphere=0, contour=0, decay=0, style=-50, size=0, pre=0, width=0, mod=0,
                                     low=1000, high=500, midf=100, midg=-18)),
    "A2 - Antisocial": ("Room", dict(sphere=0, decay=30, size=25, style=-35, az=180, width=20, low=250,
                                     high=4000, midf=1000, midg=-6)),
    "A2 - Dead Metallica": ("Room", dict(sphere=1, contour=3, decay=5, size=10, style=50, low=400, high=7000,
                                         midf=2500, midg=12)),
    "A2 - Deaf Metallica": ("Room", dict(sphere=1, contour=3, decay=10, size=12, style=-40, low=400, high=2500,
                                         midf=2500, midg=-12)),
    "A2 - Elevated Demotion": ("Hall", dict(decay=60, size=65, el=-70, pre=120, high=6000, midf=400, midg=-4)),
    "A2 - Missed Door": ("Room", dict(decay=45, size=45, az=-100, width=35, pre=30, high=3000, midf=300,
                                      midg=-6)),
    "A2 - No Decay": ("Room", dict(sphere=2, contour=2, decay=0, size=40, style=0, pre=0)),
    "A2 - Wet Shower": ("Room", dict(decay=42, size=8, style=50, low=300, high=20000, midf=5000, midg=6)),
    "A3 - Behind Your Back": ("Hall", dict(az=180, el=10, width=60, pre=40)),
    "A3 - Drums Room 1": ("Room", dict(sphere=2, contour=3, decay=32, size=45, style=10, low=80, high=12000,
                                       midf=250, midg=-3)),
    "A3 - Drums Room 2": ("Room", dict(sphere=1, contour=2, decay=40, size=60, style=-5, pre=10, low=60,
                                       high=10000, midf=3500, midg=2)),
    "A3 - Epic Solo": ("Hall", dict(decay=80, size=85, style=-5, pre=110, low=200, high=14000, midf=2500,
                                    midg=3)),
    "A3 - Ethereal Vox": ("Hall", dict(decay=90, size=95, style=10, pre=90, el=25, low=250, high=16000,
                                       midf=6000, midg=3)),
    "A3 - In That Room": ("Room", dict(sphere=2, contour=2, decay=36, size=50, style=0, pre=6, width=70)),
    "A3 - Orchestra Space 1": ("Hall", dict(decay=68, size=82, style=-22, pre=28, low=30, high=10000,
                                            midf=500, midg=-2)),
    "A3 - Orchestra Space 2": ("Hall", dict(decay=76, size=92, style=-30, pre=40, low=30, high=8000, midf=350,
                                            midg=-3)),
    "A4 - Bass Widener": ("Room", dict(sphere=2, contour=0, decay=12, size=20, style=20, width=100, low=20,
                                       high=1200, midf=150, midg=3)),
    "A4 - Voice Extender": ("Plate", dict(decay=40, size=40, pre=70, low=180, high=14000, midf=2000, midg=2)),
    "A4 - Fat Slap Back": ("Room", dict(decay=15, size=25, style=0, pre=110, low=120, high=7000, midf=900,
                                        midg=4)),
    "A4 - Clear Presence": ("Ambience", dict(decay=20, size=25, style=40, pre=15, low=200, high=18000,
                                             midf=4500, midg=2)),
    "A4 - Thick Room": ("Room", dict(contour=3, decay=42, size=55, style=-20, low=40, high=9000, midf=300,
                                     midg=3)),
    "A4 - Power Room": ("Room", dict(sphere=2, contour=3, decay=35, size=60, style=10, low=60, high=13000,
                                     midf=180, midg=5)),
    "A4 - Huge Room": ("Room", dict(sphere=3, contour=2, decay=38, size=95, style=5, pre=20, width=95)),
    "A4 - Drum Room": ("Room", dict(sphere=1, contour=2, decay=28, size=42, style=12, pre=2, low=70,
                                    high=11000, midf=4000, midg=-2)),
    "A4 - Subtle Hi-Hat": ("Ambience", dict(decay=18, size=20, style=30, low=600, high=20000, midf=8000,
                                            midg=-2, width=70)),
    "A4 - Silky Shaker": ("Plate", dict(decay=38, size=30, style=45, pre=15, low=500, high=16000, midf=7000,
                                        midg=2)),
    "A4 - Satelite Strings": ("Hall", dict(decay=74, size=80, style=-8, pre=45, el=40, low=100, high=12000,
                                           midf=1600, midg=1)),
    "A4 - Nice Pad": ("Hall", dict(decay=88, size=88, style=0, pre=35, low=120, high=10000, midf=900, midg=-2)),
    "A4 - Flying Lead": ("Plate", dict(decay=66, size=60, style=20, pre=95, el=35, low=220, high=15000,
                                       midf=3500, midg=2)),
    "A4 - No Sports": ("Room", dict(sphere=0, contour=0, decay=18, size=18, style=35, low=100, high=15000,
                                    midf=2000, midg=0, mod=0)),
    "A4 - Big Show": ("Hall", dict(decay=72, size=90, style=-10, pre=30, width=100)),
    "A4 - Kestrel Hall": ("Hall", dict(decay=66, size=78, style=-18, pre=22, low=45, high=11000, midf=800,
                                       midg=-1)),
    "A4 - Oceans": ("Hall", dict(decay=95, size=100, style=-35, pre=70, width=100, low=60, high=6000,
                                 midf=300, midg=-4)),
    "A4 - Stars": ("Hall", dict(decay=96, size=98, style=30, pre=150, el=60, low=300, high=20000, midf=8000,
                                midg=4)),
}

# Size words set the size and shift the decay of the kind.
SIZE_WORDS = {"Small": (25, -8), "Medium": (50, 0), "Large": (80, 10), "Big": (85, 12), "Huge": (95, 15)}

# Tone words set the equaliser and high cut.
TONE_WORDS = {
    "Dark": dict(high=4500, midf=3000, midg=-4),
    "Bright": dict(high=20000, low=150, midf=5000, midg=3),
    "Warm": dict(high=8000, midf=400, midg=2),
}


def words(text):
    return re.findall(r"[A-Za-z0-9']+", text)


def position(ws):
    """Azimuth (0 front, 180 rear, positive towards the listener's left) and elevation from the name."""
    rear = "Rear" in ws or "Back" in ws
    corner = "Corner" in ws
    if "Front" in ws:
        az = 45 if corner else 0
    elif rear:
        az = 135 if corner else 180
    elif "Side" in ws:
        az = 90
    elif corner:
        az = -45
    else:
        az = None
    el = None
    if "Top" in ws:
        el = 35 if corner else 45
    elif "Bottom" in ws:
        el = -30 if corner else -40
    return az, el


def family_of(short):
    """The longest family name the short name starts with, else the family of its kind word."""
    for stem in sorted(FAMILY, key=len, reverse=True):
        if short == stem or short.startswith(stem + " "):
            return FAMILY[stem]
    for kind in ("Plate", "Chamber"):
        if kind in words(short):
            return FAMILY[kind]
    raise SystemExit(f"no rule for {short!r}")


def design(full_name):
    short = full_name.rsplit("/", 1)[1].strip()
    ws = words(short)
    if short in SINGLE:
        kind, own = SINGLE[short]
    else:
        kind, own = family_of(short)
    v = dict(DEFAULT, az=0, el=0)
    v.update(KIND[kind])
    v.update(own)
    for word, (size, decay_shift) in SIZE_WORDS.items():
        if word in ws:
            v["size"] = size
            v["decay"] = min(100, max(0, v["decay"] + decay_shift))
    for word, tone in TONE_WORDS.items():
        if word in ws:
            v.update(tone)
    az, el = position(ws)
    if az is not None:
        v["az"] = az
    if el is not None:
        v["el"] = el
    if "Wide" in ws:
        v["width"] = 100
    return v


def names():
    groups = [
        ("Factory/", ["Default"]),
        ("Factory/Ambience/", ["Ultra Close", "Clear & Short", "Deep Ambience"]),
        ("Factory/Room/", ["Room One", "Room One Side", "Dense Room Wide", "Dense Room Bottom", "Small Room Front",
                           "Small Room Rear", "Small Room Bottom Corner", "Medium Room Front", "Medium Room Rear",
                           "Medium Room Top", "Medium Room Top Corner", "Large Room Front", "Large Room Side",
                           "Large Room Wide", "Large Room Rear Corner", "Big Bright Studio"]),
        ("Factory/Hall/", ["Small Hall Front", "Small Hall Rear", "Small Concert Hall", "Medium Hall Front",
                           "Medium Hall Wide", "Medium Hall Top", "Large Hall Front", "Large Hall Rear",
                           "Large Hall Wide", "Golden Hall"]),
        ("Factory/Plate/", ["Studio Plate", "Top Plate", "Bright Plate", "Warm Plate", "Dark Plate", "Bottom Plate",
                            "Huge Clean Plate"]),
        ("Factory/Chamber/", ["Oldschool Chamber Front", "Oldschool Chamber Rear", "Marble Chamber", "Top Chamber",
                              "Bottom Chamber"]),
        ("Factory/Special/", ["Small Church Front", "Small Church Rear", "Small Church Top", "Big Church Front",
                              "Big Church Wide", "Big Church Top", "Infinite Tank Front", "Infinite Tank Wide",
                              "Infinite Tank Bottom", "Space Feel", "Space Feel Bottom", "Robot Head",
                              "Chaos Drone"]),
        ("Factory/Instrument/", ["Snare Wide", "Snare Top", "Snare Rear", "90's Rock Kick", "Guitar Hall Front",
                                 "Guitar Hall Back", "Guitar Hall Side", "Piano Concert Wide", "Piano Concert Top",
                                 "Sax Vibe Wide", "Sax Vibe Front", "Sax Vibe Rear", "Sax Vibe Top Corner",
                                 "Analog Strings Front", "Analog Strings Bottom Rear", "Synth Space Wide",
                                 "Synth Space Top Rear Corner", "Vocal Plate", "Vocal Plate Top",
                                 "Vocal Plate Rear Corner", "Vocal Classic Front", "Vocal Classic Top", "Vocal Lush",
                                 "Vocal Lush Wide", "Vocal Lush Front Corner ", "Rich Vocals", "Rich Vocals Top"]),
        ("Artists/Artist 1/", ["A1 - Handpan Long", "A1 - Handpan Short", "A1 - Jazz Live", "A1 - Vocal Spread"]),
        ("Artists/Artist 2/", ["A2 - All Max", "A2 - All Maxmax", "A2 - All Min", "A2 - All Minmin",
                               "A2 - Antisocial", "A2 - Dead Metallica", "A2 - Deaf Metallica",
                               "A2 - Elevated Demotion", "A2 - Missed Door", "A2 - No Decay", "A2 - Wet Shower"]),
        ("Artists/Artist 3/", ["A3 - Behind Your Back", "A3 - Drums Room 1", "A3 - Drums Room 2", "A3 - Epic Solo",
                               "A3 - Ethereal Vox", "A3 - In That Room", "A3 - Orchestra Space 1",
                               "A3 - Orchestra Space 2"]),
        ("Artists/Artist 4/", ["A4 - Bass Widener", "A4 - Voice Extender", "A4 - Fat Slap Back",
                               "A4 - Clear Presence", "A4 - Thick Room", "A4 - Power Room", "A4 - Huge Room",
                               "A4 - Drum Room", "A4 - Subtle Hi-Hat", "A4 - Silky Shaker",
                               "A4 - Satelite Strings", "A4 - Nice Pad", "A4 - Flying Lead", "A4 - No Sports",
                               "A4 - Big Show", "A4 - Kestrel Hall", "A4 - Oceans", "A4 - Stars"]),
    ]
    return [prefix + name for prefix, group in groups for name in group]


def main():
    presets = []
    seen = {}
    for name in names():
        v = GIVEN.get(name) or design(name)
        values = {FIELDS[k]: float(x) for k, x in v.items()}
        values["Bypass"] = 0.0
        key = tuple(values[k] for k in KEYS)
        if key in seen:
            raise SystemExit(f"{name!r} has the same values as {seen[key]!r}")
        seen[key] = name
        presets.append({"name": name, "preset": {k: {"value": values[k]} for k in KEYS}})
    assert len(presets) == 123
    out = Path(__file__).with_name("factory_presets.json")
    out.write_text(json.dumps(presets, indent=2, ensure_ascii=False) + "\n", encoding="utf-8")


if __name__ == "__main__":
    main()
