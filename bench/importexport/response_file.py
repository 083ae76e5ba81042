#!/usr/bin/env python3
"""Writes a large response file for the demo study's variables, for timing
the response import and when it hears Stop (bench_importexport
import-responses).

  response_file.py entries N OUT   N entries of one respondent each
  response_file.py lines N OUT     one entry of N answer lines
"""
import sys

kind, count, out = sys.argv[1], int(sys.argv[2]), sys.argv[3]
answers = ('REGION: North\r\nGENDER: Female\r\nAGE: 44\r\nCUSTYEARS: 7\r\nOVERALL: 4\r\n'
           'QUALITY: 5\r\nSTAFF: 3\r\nVALUE: 4\r\nRECOMMEND: 5\r\nCHANNEL: 2\r\n'
           'COMMENT: Faster delivery, please\r\n')
with open(out, 'w', newline='') as f:
    if kind == 'entries':
        for n in range(count):
            f.write('Orvalis_ID: 10.0.%d.%d\r\nRespondent_ID: %d\r\nDate_Time: 20260101120000\r\n%s\r\n'
                    % (n // 250 % 250, n % 250, 1000 + n % 9000, answers))
    else:
        f.write('Orvalis_ID: 10.0.0.1\r\nRespondent_ID: 1\r\nDate_Time: 20260101120000\r\n')
        for n in range(count):
            f.write('COMMENT: answer %d\r\n' % n)
