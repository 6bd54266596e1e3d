#!/usr/bin/env python3
"""A setup file read by the byte table of docs/car-definitions.md, apart from
the program's own reader.

  setup_bytes.py fields <file>            every field as "name value", one a line
  setup_bytes.py changed <before> <after> the fields that differ: "name before after"
"""
import struct
import sys

HEADER = 8  # the data-file header: magic and version


def fields(path):
    data = open(path, 'rb').read()
    if data[:6] != b'KXSETT' or len(data) != HEADER + 124:
        raise SystemExit(f'{path}: not a setup file of 124 bytes ({len(data)} bytes in all)')
    s = data[HEADER:]
    out = {'format': s[0]}
    for i, name in enumerate(['flags', 'reserved1', 'massPosition', 'tyreMaker']):
        out[name] = s[4 + i]
    out['maxBrakeTorque'] = struct.unpack_from('<f', s, 8)[0]
    for i, name in enumerate(['rearWing', 'frontWing', 'addedMass', 'restriction', 'maxLock', 'parallelSteer',
                              'brakeBalance', 'engineBrakeReduction', 'centreDiffType', 'centreViscousTorque',
                              'zero22', 'frontTorqueSplit']):
        out[name] = s[12 + i]
    out['gear7'], out['finalDrive'] = struct.unpack_from('<HH', s, 24)
    for i, word in enumerate(struct.unpack_from('<6H', s, 28)):
        out[f'gear{i + 1}'] = word
    for i, name in enumerate(['passengers', 'configuration', 'tcSlip', 'tcMinSpeed']):
        out[name] = s[40 + i]
    for axle, side in enumerate(['rear', 'front']):
        base = 44 + 40 * axle
        for i, name in enumerate(['rideHeight', 'spring', 'bump', 'rebound', 'antiRoll']):
            out[f'{side}.{name}'] = struct.unpack_from('<f', s, base + 4 * i)[0]
        for i, name in enumerate(['toe', 'caster', 'tyreType', 'zero', 'camberLeft', 'camberRight', 'zero2',
                                  'preload', 'diffType', 'viscousTorque', 'lockPower', 'lockCoast']):
            out[f'{side}.{name}'] = s[base + 24 + i]
        out[f'{side}.pressureLeft'], out[f'{side}.pressureRight'] = struct.unpack_from('<HH', s, base + 36)
    return out


def main(argv):
    if argv[1] == 'fields':
        for name, value in fields(argv[2]).items():
            print(name, value)
    elif argv[1] == 'changed':
        before, after = fields(argv[2]), fields(argv[3])
        for name in before:
            if before[name] != after[name]:
                print(name, before[name], after[name])
    else:
        raise SystemExit(__doc__)


if __name__ == '__main__':
    main(sys.argv)
